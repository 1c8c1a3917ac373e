#pragma once

#include "state/provider_factory.h"
#include "support/scripted_provider.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace quillbay::test {

// Hands out one ScriptedProvider per client the review state makes and remembers them
// by account id (the latest one per account) so a test can script and inspect them.
class ScriptedProviderPool
{
public:
    // Runs on every new client before the state uses it.
    std::function<void(ScriptedProvider &, const AccountConfig &)> setup;

    ProviderFactory factory();
    std::shared_ptr<ScriptedProvider> forAccount(const QString &id) const;
    // Every client made, in order, with the login it was primed with.
    QList<QPair<std::shared_ptr<ScriptedProvider>, std::optional<QString>>> made;

private:
    QHash<QString, std::shared_ptr<ScriptedProvider>> m_latest;
};

} // namespace quillbay::test
