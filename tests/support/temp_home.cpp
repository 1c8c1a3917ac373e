/*
 * Gives a test its own home directory by redirecting the environment, and puts back the old values
 * at the end. The configuration helpers work on a file below that directory, so code that reads
 * HOME must run while the object lives.
 */
#include "support/temp_home.h"

#include "models/account_config.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"

#include <QDir>
#include <QFile>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace quillbay::test {

// The old values are read in the initializer list, before the body overwrites them.
TempHome::TempHome()
    : m_oldHome(qgetenv("HOME"))
    , m_oldUserProfile(qgetenv("USERPROFILE"))
    , m_hadHome(qEnvironmentVariableIsSet("HOME"))
    , m_hadUserProfile(qEnvironmentVariableIsSet("USERPROFILE"))
{
    qputenv("HOME", m_dir.path().toUtf8());
    qunsetenv("USERPROFILE");
}

TempHome::~TempHome()
{
    // qgetenv gives empty bytes for an unset variable as well as an empty one, so the flag decides
    // between restoring and unsetting.
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
    if (m_hadUserProfile)
        qputenv("USERPROFILE", m_oldUserProfile);
    else
        qunsetenv("USERPROFILE");
}

QString TempHome::configPath() const
{
    return m_dir.path() + QStringLiteral("/.tarvel-review/config.json");
}

QByteArray TempHome::readConfig() const
{
    QFile file(configPath());
    // A missing file reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempHome::writeConfig(const QByteArray &content) const
{
    // QFile creates no parent directories, and a fresh home has none.
    QDir().mkpath(m_dir.path() + QStringLiteral("/.tarvel-review"));
    QFile file(configPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void TempHome::writeAccountWithOllama(const AccountConfig &account, const QString &ollamaUrl) const
{
    auto store = std::make_shared<MemoryCredentialStore>();
    // The token goes to the store separately because toJson leaves it out of the file.
    QCoro::waitFor(store->write(account.id(), account.token()));
    ConfigService::setCredentialStore(store);
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array({account.toJson()});
    config["ollama_enabled"] = true;
    config["ollama_url"] = ollamaUrl.toStdString();
    config["ollama_model"] = "codellama:7b";
    writeConfig(QByteArray::fromStdString(config.dump(2)));
}

} // namespace quillbay::test
