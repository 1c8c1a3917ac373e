#include "support/temp_home.h"

#include <QDir>
#include <QFile>

namespace quillbay::test {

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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempHome::writeConfig(const QByteArray &content) const
{
    QDir().mkpath(m_dir.path() + QStringLiteral("/.tarvel-review"));
    QFile file(configPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

} // namespace quillbay::test
