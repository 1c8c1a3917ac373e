#pragma once

#include "models/update_info.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quillbay {

class HttpClient;

// Asks the release-information service for the latest published version.
class UpdateService
{
public:
    struct Settings
    {
        QString baseUrl;   // empty: no check is made
        QString projectId; // a public identifier, sent in "X-Appwrite-Project"
        QString currentVersion;
        std::chrono::milliseconds timeLimit{10000}; // for the whole exchange
    };

    // The build's settings, overridden by QUILLBAY_UPDATE_URL and QUILLBAY_UPDATE_PROJECT.
    static Settings buildSettings();

    explicit UpdateService(Settings settings);
    ~UpdateService();
    UpdateService(const UpdateService &) = delete;
    UpdateService &operator=(const UpdateService &) = delete;

    // The newer release, or nothing: every failure is silent. Only https is spoken,
    // plain http only to the local machine; the whole exchange is bounded by the settings' time
    // limit.
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdate();

    // Whether an address from the answer may be opened: https with a host.
    static bool isDownloadAddress(const QString &url);

private:
    Settings m_settings;
    std::unique_ptr<HttpClient> m_client;
};

} // namespace quillbay
