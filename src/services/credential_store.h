#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace quillbay {

// Raised when the operating system's credential store cannot be reached at all.
class CredentialStoreUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Access tokens, one entry per account id.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // nullopt when no entry exists; throws CredentialStoreUnavailable otherwise.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    // Removing an absent entry succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace quillbay
