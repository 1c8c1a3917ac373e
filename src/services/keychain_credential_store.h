#pragma once

#include "services/credential_store.h"

namespace quillbay {

// The operating system's credential store through QtKeychain (libsecret, Windows
// Credential Manager). The plain-text fallback of QtKeychain stays off.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("quillbay"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

} // namespace quillbay
