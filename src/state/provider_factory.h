#pragma once

#include "models/account_config.h"
#include "services/provider_service.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

// Makes the hosting client of an account. primedLogin, for GitHub, is a login already
// known (from an "@login" alias) so that the client needs no user lookup.
using ProviderFactory = std::function<std::shared_ptr<ProviderService>(
    const AccountConfig &account, const std::optional<QString> &primedLogin)>;

// The real clients: GitLab at the account's instance, GitHub at the given API and web
// addresses (the public ones unless a test or the demo points elsewhere).
ProviderFactory makeProviderFactory();
ProviderFactory makeProviderFactory(QString gitHubApiBase, QString gitHubWebBase);

} // namespace quillbay
