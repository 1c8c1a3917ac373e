/*
 * Answers each credential call straight from a hash, without waiting: an unknown key reads as
 * nullopt, a second write replaces the first, and removing an unknown key changes nothing.
 */
#include "services/memory_credential_store.h"

namespace quillbay {

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemoryCredentialStore::write(QString key, QString secret)
{
    m_secrets.insert(key, secret);
    co_return;
}

QCoro::Task<void> MemoryCredentialStore::remove(QString key)
{
    m_secrets.remove(key);
    co_return;
}

} // namespace quillbay
