#include "services/file_content_answer.h"

#include "models/json_util.h"
#include "models/service_error.h"

namespace quillbay {

std::optional<QString> fileContentFromAnswer(const HttpResponse &response, const QString &peer,
                                             const QString &path)
{
    if (response.status == 404)
        return std::nullopt;
    if (response.status != 200)
        throw ServiceError(
            QStringLiteral("Datei %1 nicht lesbar (%2)").arg(path, statusDetail(response)));
    const auto body = jsonBody(response, peer);
    const auto content = json::optString(body, "content");
    if (json::optString(body, "encoding") != QStringLiteral("base64") || !content)
        throw ServiceError(QStringLiteral("Ungültige Antwort von %1: Inhalt von %2 nicht "
                                          "Base64-kodiert")
                               .arg(peer, path));
    const auto bytes = decodeBase64Strict(content->toLatin1());
    if (!bytes)
        throw ServiceError(
            QStringLiteral("Ungültige Antwort von %1: Inhalt von %2 ist kein gültiges Base64")
                .arg(peer, path));
    auto text = decodeUtf8Strict(*bytes);
    if (!text)
        throw ServiceError(QStringLiteral("Datei %1 ist keine UTF-8-Textdatei").arg(path));
    return text;
}

void throwInvalidFilePath(const QString &path)
{
    throw ServiceError(QStringLiteral("Ungültiger Dateipfad: %1").arg(path));
}

} // namespace quillbay
