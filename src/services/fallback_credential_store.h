#pragma once

#include "services/credential_store.h"
#include "services/memory_credential_store.h"

#include <memory>

namespace quillbay {

// Uses the system store while it works. Once it proves unavailable, tokens are kept in
// memory for the rest of the run (never on disk) and available() turns false so the
// accounts views can say so.
class FallbackCredentialStore : public CredentialStore
{
public:
    explicit FallbackCredentialStore(std::unique_ptr<CredentialStore> system);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    bool available() const { return !m_unavailable; }

private:
    std::unique_ptr<CredentialStore> m_system;
    MemoryCredentialStore m_memory;
    bool m_unavailable = false;
};

} // namespace quillbay
