/*
 * Builds a ReviewState for tests, over scripted providers in Desk or over real clients in
 * stateWithRealClients(). Both install an in-memory credential store and write the configuration
 * before they create the state, so that it finds them whenever it starts reading.
 */
#include "support/review_desk.h"

#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "support/run_task.h"

#include <QtTest>

namespace quillbay::test {

Desk::Desk(const QList<AccountConfig> &accounts,
           std::function<void(ScriptedProvider &, const AccountConfig &)> setup, bool settle)
{
    ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
    if (!accounts.isEmpty())
        home.writeConfig(configWith(accounts));
    // Set before the state exists, so it is in place by the time a provider is asked for.
    pool.setup = std::move(setup);
    ReviewState::Options options;
    options.providerFactory = pool.factory();
    // An hour is longer than a test runs, so polling adds no calls to those a test counts.
    options.pollInterval = std::chrono::hours(1);
    state = std::make_unique<ReviewState>(std::move(options));
    if (!settle)
        return;
    runTask(locale.setLocale("en"));
    // Waiting here runs the event loop, which the state's pending work needs. On a timeout the
    // macro by default returns from this constructor only, and the test function goes on.
    QTRY_VERIFY(!state->isInitializing());
    if (!accounts.isEmpty())
        QTRY_VERIFY(!state->isLoading());
}

AccountConfig gitHubAccount(const QString &id)
{
    return AccountConfig(id, QStringLiteral("Work"), ProviderType::github, "t");
}

QByteArray configWith(const QList<AccountConfig> &accounts, const QString &activeId)
{
    nlohmann::ordered_json map;
    // Makes an empty account list come out as [] rather than leaving the key out.
    map["accounts"] = nlohmann::ordered_json::array();
    for (const AccountConfig &account : accounts)
        map["accounts"].push_back(account.toJson());
    if (!activeId.isEmpty())
        map["active_account_id"] = activeId.toStdString();
    return QByteArray::fromStdString(map.dump(2));
}

std::unique_ptr<ReviewState> stateWithRealClients(TempHome &home,
                                                  const QList<AccountConfig> &accounts,
                                                  const QString &activeId,
                                                  std::chrono::milliseconds poll,
                                                  const QString &gitHubApi)
{
    auto store = std::make_shared<MemoryCredentialStore>();
    // The configuration file carries no tokens, so the store must hold them under the account ids.
    for (const AccountConfig &account : accounts)
        runTask(store->write(account.id(), account.token()));
    ConfigService::setCredentialStore(store);
    home.writeConfig(configWith(accounts, activeId));
    ReviewState::Options options;
    // Only the API address can be redirected; the web address stays the default.
    options.providerFactory = makeProviderFactory(gitHubApi, GitHubService::defaultWebBase());
    options.pollInterval = poll;
    return std::make_unique<ReviewState>(std::move(options));
}

} // namespace quillbay::test
