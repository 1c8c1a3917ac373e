/*
 * Holds the text reading and the checks that hosting clients share. A text read goes from
 * getFileContent through readFileContent to the subclass's readFileBytes; the middle step adds the
 * UTF-8 check, and the outer one turns each std::exception into an absent value.
 */
#include "services/provider_service.h"

#include "models/commit_sha.h"
#include "models/service_error.h"
#include "services/http_client.h"

namespace quillbay {

QCoro::Task<std::optional<QString>> ProviderService::readFileContent(QString repo, QString path,
                                                                     QString ref)
{
    const std::optional<QByteArray> bytes = co_await readFileBytes(repo, path, ref);
    if (!bytes)
        co_return std::nullopt;
    std::optional<QString> text = decodeUtf8Strict(*bytes);
    if (!text)
        throw ServiceError(QStringLiteral("Datei %1 ist keine UTF-8-Textdatei").arg(path));
    co_return text;
}

QCoro::Task<std::optional<QString>> ProviderService::getFileContent(QString repo, QString path,
                                                                    QString ref)
{
    try {
        // The co_await has to stay inside the try block, because a failure of the awaited task is
        // rethrown at this point.
        co_return co_await readFileContent(std::move(repo), std::move(path), std::move(ref));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

void ProviderService::requireCommitShas(const QString &base, const QString &head)
{
    for (const QString &sha : {base, head})
        if (!isCommitSha(sha))
            throw ServiceError(QStringLiteral("Ungültiger Commit: %1").arg(sha.left(64)));
}

QString ProviderService::compareFailure(const QString &statusText)
{
    return QStringLiteral("Vergleich fehlgeschlagen (%1)").arg(statusText);
}

} // namespace quillbay
