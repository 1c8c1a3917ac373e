/*
 * Puts a scripted delay or failure in front of the in-memory store. Each operation awaits answer()
 * first, so one that fails never reaches the stored data.
 */
#include "support/scripted_credential_store.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace quillbay::test {

QCoro::Task<void> ScriptedCredentialStore::answer(bool fail)
{
    if (slow)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Checked after the wait, so with slow set the failure arrives late too. The exception passes
    // through the awaiting operation to its caller.
    if (fail)
        throw CredentialStoreUnavailable("The name org.freedesktop.secrets was not provided");
}

QCoro::Task<std::optional<QString>> ScriptedCredentialStore::read(QString key)
{
    co_await answer(failReads);
    co_return co_await MemoryCredentialStore::read(key);
}

QCoro::Task<void> ScriptedCredentialStore::write(QString key, QString secret)
{
    co_await answer(failWrites);
    co_await MemoryCredentialStore::write(key, secret);
}

QCoro::Task<void> ScriptedCredentialStore::remove(QString key)
{
    co_await answer(failRemoves);
    co_await MemoryCredentialStore::remove(key);
}

} // namespace quillbay::test
