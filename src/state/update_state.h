#pragma once

#include "models/update_info.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

class UpdateService;

// The result of the one update check of this run.
class UpdateState : public QObject
{
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    // Starts the check.
    UpdateState(std::unique_ptr<UpdateService> service, UrlOpener openUrl,
                QObject *parent = nullptr);
    ~UpdateState() override;

    const std::optional<UpdateInfo> &update() const { return m_update; }

    // Runs once per start; later calls do nothing.
    QCoro::Task<void> check();
    // Opens the release's download address, when it has one.
    void openDownload() const;

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<UpdateService> m_service;
    UrlOpener m_openUrl;
    std::optional<UpdateInfo> m_update;
    bool m_checked = false;
};

} // namespace quillbay
