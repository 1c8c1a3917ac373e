#pragma once

#include "services/credential_store.h"

#include <QHash>

namespace quillbay {

// Keeps secrets for the running process only; never touches the disk.
class MemoryCredentialStore : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    QStringList keys() const { return m_secrets.keys(); }

private:
    QHash<QString, QString> m_secrets;
};

} // namespace quillbay
