/*
 * Gives the code under test scripted clients in place of real ones. The function from factory()
 * runs setup first, then sets a primed login, so that login overrides a username set by setup. It
 * then files the client in made and under its account id, so a second client for an id replaces
 * the first in forAccount but not in made.
 */
#include "support/scripted_provider_pool.h"

namespace quillbay::test {

ProviderFactory ScriptedProviderPool::factory()
{
    // The lambda captures this, so the pool must outlive the returned factory and its copies.
    return [this](const AccountConfig &account, const std::optional<QString> &primedLogin) {
        auto provider = std::make_shared<ScriptedProvider>();
        if (setup)
            setup(*provider, account);
        // A primed client answers the user lookup from its cache.
        if (primedLogin)
            provider->username = *primedLogin;
        made.append({provider, primedLogin});
        m_latest.insert(account.id(), provider);
        return std::shared_ptr<ProviderService>(provider);
    };
}

std::shared_ptr<ScriptedProvider> ScriptedProviderPool::forAccount(const QString &id) const
{
    // An id with no client yet gives a null pointer.
    return m_latest.value(id);
}

} // namespace quillbay::test
