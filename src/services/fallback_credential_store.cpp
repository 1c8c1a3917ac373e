/*
 * Forwards calls to the system store until one throws CredentialStoreUnavailable, then repeats
 * that same call on the memory store and stays there, since m_unavailable is not reset. Other
 * exceptions reach the caller and leave the system store in use.
 */
#include "services/fallback_credential_store.h"

namespace quillbay {

FallbackCredentialStore::FallbackCredentialStore(std::unique_ptr<CredentialStore> system)
    : m_system(std::move(system))
{}

QCoro::Task<std::optional<QString>> FallbackCredentialStore::read(QString key)
{
    if (!m_unavailable) {
        try {
            co_return co_await m_system->read(key);
        } catch (const CredentialStoreUnavailable &) {
            // A catch handler may not contain co_await, so it only sets the flag and the memory
            // call follows after the block.
            m_unavailable = true;
        }
    }
    co_return co_await m_memory.read(key);
}

QCoro::Task<void> FallbackCredentialStore::write(QString key, QString secret)
{
    if (!m_unavailable) {
        try {
            co_await m_system->write(key, secret);
            co_return;
        } catch (const CredentialStoreUnavailable &) {
            m_unavailable = true;
        }
    }
    co_await m_memory.write(key, secret);
}

QCoro::Task<void> FallbackCredentialStore::remove(QString key)
{
    if (!m_unavailable) {
        try {
            co_await m_system->remove(key);
            co_return;
        } catch (const CredentialStoreUnavailable &) {
            m_unavailable = true;
        }
    }
    co_await m_memory.remove(key);
}

} // namespace quillbay
