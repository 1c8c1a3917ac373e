#include "services/provider_service.h"

namespace quillbay {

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
