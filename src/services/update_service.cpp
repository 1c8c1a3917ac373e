/*
 * Asks a release service over HTTP whether a version newer than the running one exists.
 * checkForUpdate builds the address, refuses it unless it is https or a loopback host, awaits the
 * answer and hands it to infoFrom, which reads the JSON, compares versions and drops a download
 * link that does not pass isDownloadAddress. Failures on this path end in an empty optional
 * instead of an error, so the caller cannot tell them from being up to date.
 */
#include "services/update_service.h"

#include "models/host_json.h"
#include "services/http_client.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <chrono>

#ifndef QUILLBAY_UPDATE_URL_DEFAULT
#define QUILLBAY_UPDATE_URL_DEFAULT ""
#endif
#ifndef QUILLBAY_UPDATE_PROJECT_DEFAULT
#define QUILLBAY_UPDATE_PROJECT_DEFAULT ""
#endif

namespace quillbay {

namespace {

using Version = std::array<int, 3>;

const QByteArray latestReleasePath = "/v1/tablesdb/databases/updates/tables/releases/rows/latest";

QString setting(const char *variable, const char *builtIn)
{
    // A variable that is set but empty still wins over the built-in value, so an empty
    // QUILLBAY_UPDATE_URL switches the check off.
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                               : QString::fromUtf8(builtIn);
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// https anywhere; plain http only to this machine (tests, the demo).
bool isServiceAddress(const QUrl &url)
{
    if (url.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && isLoopback(url.host()));
}

// Pieces that are not plain integers count as 0; at least three numbers.
Version parse(const QString &text)
{
    // For example "1.10" gives 1, 10, 0 and "1.4.2-beta" gives 1, 4, 0, because "2-beta" is not
    // all digits. A fourth piece is ignored.
    Version numbers{0, 0, 0};
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const QString &piece = pieces[i];
        // toInt alone would also accept a sign or surrounding blanks. It still reports overflow
        // through ok, and such a piece counts as 0.
        const bool digitsOnly =
            !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        const int value = digitsOnly ? piece.toInt(&ok) : 0;
        numbers[size_t(i)] = ok ? value : 0;
    }
    return numbers;
}

bool isNewer(const QString &candidate, const QString &current)
{
    // Arrays compare from the first number on, so 1.10.0 is newer than 1.9.9, which a text
    // comparison would get wrong. Equal versions are not newer.
    return parse(candidate) > parse(current);
}

// A text member: absent or null gives nothing, another type fails the answer.
bool readText(hostjson::Value value, std::optional<QString> &out)
{
    if (hostjson::isNull(value))
        return true;
    out = hostjson::optString(value);
    return out.has_value();
}

// The release named in the answer's "data"; nothing for a malformed answer.
std::optional<UpdateInfo> releaseOf(hostjson::Value data)
{
    std::optional<QString> version;
    std::optional<QString> downloadUrl;
    std::optional<QString> releaseNotes;
    // Stays false once a known member has the wrong type, whatever the later members hold. Unknown
    // members are ignored.
    bool wellFormed = true;
    const bool isObject =
        hostjson::forEachField(data, [&](std::string_view key, hostjson::Value value) {
            if (key == "version")
                wellFormed = readText(value, version) && wellFormed;
            else if (key == "download_url")
                wellFormed = readText(value, downloadUrl) && wellFormed;
            else if (key == "release_notes")
                wellFormed = readText(value, releaseNotes) && wellFormed;
        });
    // Only the version is required; the link and the notes may be missing.
    if (!isObject || !wellFormed || !version)
        return std::nullopt;
    return UpdateInfo{*version, downloadUrl, releaseNotes};
}

std::optional<UpdateInfo> infoFrom(const HttpResponse &response, const QString &current)
{
    if (response.status != 200)
        return std::nullopt;
    std::optional<UpdateInfo> info;
    try {
        hostjson::Document document(response.body);
        if (!document.isObject())
            return std::nullopt;
        hostjson::forEachField(document.root(), [&](std::string_view key, hostjson::Value value) {
            if (key == "data")
                info = releaseOf(value);
        });
    } catch (const hostjson::NotJson &) {
        return std::nullopt;
    }
    // This also covers an answer without "data", which leaves info empty.
    if (!info || info->version.isEmpty() || !isNewer(info->version, current))
        return std::nullopt;
    // A link that must not be opened costs only the link: the new release is still reported.
    if (info->downloadUrl && !UpdateService::isDownloadAddress(*info->downloadUrl))
        info->downloadUrl.reset();
    return info;
}

} // namespace

UpdateService::Settings UpdateService::buildSettings()
{
    return {setting("QUILLBAY_UPDATE_URL", QUILLBAY_UPDATE_URL_DEFAULT),
            setting("QUILLBAY_UPDATE_PROJECT", QUILLBAY_UPDATE_PROJECT_DEFAULT),
            QStringLiteral(QUILLBAY_VERSION), std::chrono::seconds(10)};
}

UpdateService::UpdateService(Settings settings)
    : m_settings(std::move(settings))
{
    // From here on only m_settings is read, since the parameter has been moved from.
    HttpClient::Headers headers;
    if (!m_settings.projectId.isEmpty())
        headers.append({"X-Appwrite-Project", m_settings.projectId.toUtf8()});
    m_client = std::make_unique<HttpClient>(headers);
}

// Defined here because the header only declares HttpClient, and destroying the unique_ptr needs
// the complete type.
UpdateService::~UpdateService() = default;

bool UpdateService::isDownloadAddress(const QString &url)
{
    // Strict mode refuses a malformed address instead of repairing it, so the text that was
    // checked is not silently a different address.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           !parsed.host().isEmpty();
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate()
{
    if (m_settings.baseUrl.trimmed().isEmpty())
        co_return std::nullopt;
    try {
        const QUrl url = buildUrl(m_settings.baseUrl, latestReleasePath);
        // Tested before the request, so nothing is sent to a refused address.
        if (!isServiceAddress(url))
            co_return std::nullopt;
        // Members are used again after this wait, so the service must outlive the task.
        const HttpResponse response = co_await m_client->get(url, m_settings.timeLimit);
        co_return infoFrom(response, m_settings.currentVersion);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace quillbay
