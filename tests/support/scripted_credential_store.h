#pragma once

#include "services/memory_credential_store.h"

namespace quillbay::test {

// An in-memory credential store that can answer late (after a turn of the event loop,
// as the system store does) and can fail chosen operations as an unreachable store does.
class ScriptedCredentialStore : public MemoryCredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    bool slow = false;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;

private:
    QCoro::Task<void> answer(bool fail);
};

} // namespace quillbay::test
