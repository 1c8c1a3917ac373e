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
    return [gitHubApiBase, gitHubWebBase](const AccountConfig &account,
                                          const std::optional<QString> &primedLogin)
               -> std::shared_ptr<ProviderService> {
        if (account.provider() == ProviderType::gitlab)
            return std::make_shared<GitLabService>(account);
        auto service = std::make_shared<GitHubService>(account.token(), gitHubApiBase,
                                                       gitHubWebBase);
        if (primedLogin)
            service->primeUsername(*primedLogin);
        return service;
    };
}

} // namespace quillbay
