#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace quillbay {

struct ProcessOutput
{
    int exitCode = 0;
    QString standardOutput; // UTF-8, "\r\n" turned into "\n"
    QString standardError;
};

// Runs outside programs as child processes. Programs are looked up on the search path
// only (never in the working copy) and started by absolute path with separate arguments.
// A program that cannot be started, crashes or outlives its time limit throws a
// ServiceError with a German text that names it.
class ProcessRunner
{
public:
    static QCoro::Task<ProcessOutput> run(QString program, QStringList arguments,
                                          QString workingDirectory,
                                          std::chrono::milliseconds timeout);

    // Runs a fixed command text through the system shell (sh -c, cmd /d /c on Windows).
    // Only for built-in texts: nothing from outside may reach the command.
    static QCoro::Task<ProcessOutput> runShell(QString command, QString workingDirectory,
                                               std::chrono::milliseconds timeout);

    static QString notStartedMessage(const QString &program);
};

// An argument list from ASCII literals. Braced lists of QString temporaries inside
// coroutines trip GCC 12, so coroutines build their lists through this.
template<class... Items> QStringList argumentList(const Items &...items)
{
    return QStringList{QString::fromLatin1(items)...};
}

} // namespace quillbay
