/*
 * Builds a callable that reads a file's text at one fixed commit and turns a thrown failure into
 * an empty result.
 */
#include "state/content_fetcher.h"

#include "models/commit_sha.h"
#include "services/provider_service.h"

namespace quillbay {

namespace {

// The parameters are taken by value so that the coroutine's frame owns them while it waits for the
// client.
QCoro::Task<std::optional<QString>> fetchContent(std::shared_ptr<ProviderService> service,
                                                 QString repo, QString path, QString sha)
{
    try {
        co_return co_await service->getFileContent(repo, path, sha);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

ContentFetcher contentFetcherFor(std::shared_ptr<ProviderService> service, QString repo,
                                 std::optional<QString> headSha)
{
    if (!service || !hasSha(headSha))
        return {};
    return [service, repo, sha = *headSha](QString path) {
        return fetchContent(service, repo, std::move(path), sha);
    };
}

} // namespace quillbay
