#pragma once

#include "models/account_config.h"
#include "services/github_service.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "support/scripted_provider.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quillbay::test {

// A review state in English over scripted clients.
struct Desk
{
    // Unless settle is false, waits until the accounts are read and refreshed.
    explicit Desk(const QList<AccountConfig> &accounts,
                  std::function<void(ScriptedProvider &, const AccountConfig &)> setup = {},
                  bool settle = true);

    TempHome home;
    ScriptedProviderPool pool;
    LocaleState locale;
    std::unique_ptr<ReviewState> state;
};

// A GitHub account with a token.
AccountConfig gitHubAccount(const QString &id);

// A configuration file holding the accounts (without tokens) and, unless empty, the
// active account's id.
QByteArray configWith(const QList<AccountConfig> &accounts, const QString &activeId = {});

// A review state over the real clients of the accounts, their tokens in an in-memory
// store; GitHub at the given API address.
std::unique_ptr<ReviewState>
stateWithRealClients(TempHome &home, const QList<AccountConfig> &accounts, const QString &activeId,
                     std::chrono::milliseconds poll = std::chrono::seconds(30),
                     const QString &gitHubApi = GitHubService::defaultApiBase());

} // namespace quillbay::test
