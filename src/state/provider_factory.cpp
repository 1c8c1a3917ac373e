/*
 * Builds the function that turns an account into its hosting client, choosing the service by
 * provider and the GitHub addresses by whether the account names an instance.
 */
#include "state/provider_factory.h"

#include "services/github_service.h"
#include "services/gitlab_service.h"

namespace quillbay {

ProviderFactory makeProviderFactory()
{
    return makeProviderFactory(GitHubService::defaultApiBase(), GitHubService::defaultWebBase());
}

ProviderFactory makeProviderFactory(QString gitHubApiBase, QString gitHubWebBase)
{
    // The addresses are captured by value, because the returned function outlives this call's
    // parameters.
    return [gitHubApiBase, gitHubWebBase](
               const AccountConfig &account,
               const std::optional<QString> &primedLogin) -> std::shared_ptr<ProviderService> {
        // Returns before primedLogin is looked at, so it has no effect for GitLab.
        if (account.provider() == ProviderType::gitlab)
            return std::make_shared<GitLabService>(account);
        // An instance address names a GitHub Enterprise Server.
        const bool enterprise = account.baseUrl() && !account.baseUrl()->trimmed().isEmpty();
        // An account's own instance address takes precedence over both addresses given to the
        // factory.
        const GitHubService::Endpoints endpoints =
            enterprise ? GitHubService::enterpriseEndpoints(*account.baseUrl())
                       : GitHubService::Endpoints{gitHubApiBase, gitHubWebBase, QString()};
        auto service = std::make_shared<GitHubService>(account.token(), endpoints.apiBase,
                                                       endpoints.webBase, endpoints.graphQLUrl);
        if (primedLogin)
            service->primeUsername(*primedLogin);
        return service;
    };
}

} // namespace quillbay
