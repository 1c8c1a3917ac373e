#pragma once

#include "models/account_config.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "support/scripted_provider.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"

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

} // namespace quillbay::test
