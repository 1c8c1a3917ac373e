#include "services/provider_service.h"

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
        co_return co_await readFileContent(std::move(repo), std::move(path), std::move(ref));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace quillbay
