/*
 * Drives the git command in a temporary folder and changes PATH for a while. The repository's
 * constructor and commitAll() go through git(), which blocks until the command ends. PathPrefix
 * puts back the value it saved, so nested objects must go in reverse order of creation.
 */
#include "support/git_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace quillbay::test {

TempGitRepo::TempGitRepo(bool initialCommit)
{
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
         QStringLiteral("main")});
    // A commit needs an identity; setting it in the repository makes tests independent of the
    // machine's own git settings.
    git({QStringLiteral("config"), QStringLiteral("user.email"),
         QStringLiteral("dev@example.org")});
    git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Dev")});
    // A global setting that signs commits would otherwise ask for a key.
    git({QStringLiteral("config"), QStringLiteral("commit.gpgsign"), QStringLiteral("false")});
    if (initialCommit) {
        write(QStringLiteral("README.md"), "hello\n");
        commitAll(QStringLiteral("Initial commit"));
    }
}

QString TempGitRepo::filePath(const QString &relative) const
{
    return m_dir.filePath(relative);
}

QByteArray TempGitRepo::git(const QStringList &arguments) const
{
    QProcess process;
    process.setWorkingDirectory(path());
    process.start(QStringLiteral("git"), arguments);
    // Also true when git cannot be started or runs longer than 30 seconds. qFail records the
    // failure but does not leave this function, so the caller still gets whatever output there
    // was.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("git %1 failed: %2")
                                    .arg(arguments.join(QLatin1Char(' ')),
                                         QString::fromUtf8(process.readAllStandardError()))),
                     __FILE__, __LINE__);
    }
    return process.readAllStandardOutput();
}

void TempGitRepo::write(const QString &relative, const QByteArray &content) const
{
    const QString target = filePath(relative);
    // Lets relative name a file in folders that do not exist yet, such as a/b.txt.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        QTest::qFail("cannot write test file", __FILE__, __LINE__);
}

void TempGitRepo::commitAll(const QString &message) const
{
    git({QStringLiteral("add"), QStringLiteral("-A")});
    // With nothing staged git exits with an error, so a commit without changes fails the test.
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
}

PathPrefix::PathPrefix(const QString &directory, bool replace)
    : m_old(qgetenv("PATH"))
{
    const QByteArray dir = QDir::toNativeSeparators(directory).toLocal8Bit();
    // With PATH /usr/bin, the directory /tmp/x gives /tmp/x:/usr/bin, or /tmp/x alone with
    // replace, which hides the tools installed elsewhere.
    qputenv("PATH", replace ? dir : dir + QDir::listSeparator().toLatin1() + m_old);
}

PathPrefix::~PathPrefix()
{
    qputenv("PATH", m_old);
}

} // namespace quillbay::test
