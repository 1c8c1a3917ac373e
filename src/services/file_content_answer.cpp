/*
 * Turns a host's HTTP answer for one file into its bytes, a missing or rawOnly result, or a
 * ServiceError. The status is judged first; then content and encoding are collected from the JSON
 * in whichever order they come, and the encoding is checked before decoding starts. For example,
 * status 200 with encoding "base64" and content "aGk=" gives the two bytes "hi".
 */
#include "services/file_content_answer.h"

#include "models/service_error.h"

namespace quillbay {

FileAnswer fileBytesFromAnswer(const HttpResponse &response, const QString &peer,
                               const QString &path)
{
    if (response.status == 404)
        return {FileAnswer::Kind::missing, {}};
    if (response.status != 200)
        throw ServiceError(
            QStringLiteral("Datei %1 nicht lesbar (%2)").arg(path, statusDetail(response)));
    std::optional<QByteArray> content;
    std::optional<QString> encoding;
    decodeJsonBody(response, peer, [&](hostjson::Document &document) {
        // Any other JSON value leaves both fields unset and so ends in the encoding error below.
        if (!document.isObject())
            return;
        hostjson::forEachField(document.root(), [&](std::string_view key, hostjson::Value value) {
            if (key == "content") {
                const auto text = hostjson::optText(value);
                // QByteArray copies the text, so content stays valid after the callback has ended.
                content = text ? std::optional(QByteArray(text->data(), qsizetype(text->size())))
                               : std::nullopt;
            } else if (key == "encoding") {
                encoding = hostjson::optString(value);
            }
        });
    });
    // GitHub sends files over 1 MB without content through this form.
    if (encoding == QStringLiteral("none"))
        return {FileAnswer::Kind::rawOnly, {}};
    // An unset encoding also compares unequal to "base64", so an answer without that field is
    // rejected here.
    if (encoding != QStringLiteral("base64") || !content)
        throw ServiceError(QStringLiteral("Ungültige Antwort von %1: Inhalt von %2 nicht "
                                          "Base64-kodiert")
                               .arg(peer, path));
    const auto bytes = decodeBase64Strict(*content);
    if (!bytes)
        throw ServiceError(
            QStringLiteral("Ungültige Antwort von %1: Inhalt von %2 ist kein gültiges Base64")
                .arg(peer, path));
    return {FileAnswer::Kind::bytes, *bytes};
}

void throwInvalidFilePath(const QString &path)
{
    throw ServiceError(QStringLiteral("Ungültiger Dateipfad: %1").arg(path));
}

} // namespace quillbay
