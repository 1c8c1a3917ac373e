#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quillbay {
class AccountConfig;
}

namespace quillbay::test {

// Points HOME and USERPROFILE at a fresh directory for the lifetime of the object, so
// each test reads and writes its own configuration.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString configPath() const;
    QByteArray readConfig() const;
    void writeConfig(const QByteArray &content) const;
    // One account, its token in a fresh in-memory credential store, and the analysis on at
    // the Ollama address with the model "codellama:7b".
    void writeAccountWithOllama(const AccountConfig &account, const QString &ollamaUrl) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldUserProfile;
    bool m_hadHome;
    bool m_hadUserProfile;
};

} // namespace quillbay::test
