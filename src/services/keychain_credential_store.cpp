/*
 * Runs each credential operation as one QtKeychain job and turns its outcome into a value or an
 * exception. Every method builds a job, awaits its finished signal through run() and only then
 * looks at error(), which says nothing useful earlier.
 */
#include "services/keychain_credential_store.h"

#include <qt5keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace quillbay {

namespace {

template<class JobType> std::unique_ptr<JobType> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobType>(service);
    // The unique_ptr owns the job; with auto-delete on, the job would also delete itself after
    // finishing, and the error() and textData() calls that follow would touch freed memory.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

template<class JobType> QCoro::Task<void> run(JobType *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void throwUnavailable(const QKeychain::Job &job)
{
    throw CredentialStoreUnavailable(job.errorString().toStdString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    // A key without an entry is an ordinary answer, not a failure of the store.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throwUnavailable(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throwUnavailable(*job);
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Removing an entry that does not exist counts as done, so a repeated remove succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throwUnavailable(*job);
}

} // namespace quillbay
