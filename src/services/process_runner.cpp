/*
 * Starts a child program, waits for its end with co_await and returns its exit code with the
 * decoded output. run() first checks the directory and lets resolve() find the absolute program,
 * then goes through start, time limit and crash check in that order, each throwing a ServiceError
 * on failure. runShell() wraps a command text in a shell call and goes the same way.
 */
#include "services/process_runner.h"

#include "models/service_error.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

namespace quillbay {

namespace {

QString decode(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

struct Launch
{
    QString program;
    QStringList arguments;
};

// The absolute program to start; empty when the name is not on the search path.
Launch resolve(const QString &name, const QStringList &arguments)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // Batch files only run through the command interpreter.
    if (found.endsWith(QLatin1String(".cmd"), Qt::CaseInsensitive) ||
        found.endsWith(QLatin1String(".bat"), Qt::CaseInsensitive)) {
        const QString cmd = QStandardPaths::findExecutable(QStringLiteral("cmd"));
        if (cmd.isEmpty())
            return {};
        // cmd takes what follows "/c" as the command, so the batch file comes directly after it
        // and the caller's arguments come last. "/d" skips AutoRun commands.
        return {cmd, QStringList{QStringLiteral("/d"), QStringLiteral("/c"),
                                 QDir::toNativeSeparators(found)} +
                         arguments};
    }
#endif
    return {found, arguments};
}

} // namespace

QString ProcessRunner::notStartedMessage(const QString &program)
{
    return QStringLiteral("Das Programm „%1“ konnte nicht gestartet werden. Bitte installieren "
                          "und sicherstellen, dass es im Suchpfad (PATH) liegt.")
        .arg(program);
}

QCoro::Task<ProcessOutput> ProcessRunner::run(QString program, QStringList arguments,
                                              QString workingDirectory,
                                              std::chrono::milliseconds timeout)
{
    // Checked before the start, since QProcess reports an unusable working directory as a failed
    // start, which would put the blame on the program.
    if (!QDir(workingDirectory).exists())
        throw ServiceError(
            QStringLiteral("Das Verzeichnis „%1“ existiert nicht.").arg(workingDirectory));
    const Launch launch = resolve(program, arguments);
    if (launch.program.isEmpty())
        throw ServiceError(notStartedMessage(program));

    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // A child that reads its input sees end of file at once instead of waiting until the time
    // limit.
    process.setStandardInputFile(QProcess::nullDevice());
    const bool started =
        co_await qCoro(process).start(launch.program, launch.arguments, QIODevice::ReadOnly);
    if (!started || process.error() == QProcess::FailedToStart)
        throw ServiceError(notStartedMessage(program));

    // False also when the process ended before the wait began; only a running one is late.
    const bool finished = co_await qCoro(process).waitForFinished(timeout);
    if (!finished && process.state() != QProcess::NotRunning) {
        process.kill();
        // Unlike the awaited wait above, this one blocks the thread, for up to one second, so that
        // the killed child can end before process is destroyed.
        process.waitForFinished(1000);
        // The message shows whole seconds, rounded down: a limit of 1500 ms reads as 1.
        throw ServiceError(
            QStringLiteral("„%1“ hat nach %2 Sekunden nicht geantwortet und wurde beendet.")
                .arg(program)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    }
    // Comes before exitCode(), which has no meaning after a crash. A nonzero code from a normal
    // exit is no failure here; the caller gets it and decides.
    if (process.exitStatus() == QProcess::CrashExit)
        throw ServiceError(QStringLiteral("„%1“ ist abgestürzt.").arg(program));

    co_return ProcessOutput{process.exitCode(), decode(process.readAllStandardOutput()),
                            decode(process.readAllStandardError())};
}

QCoro::Task<ProcessOutput> ProcessRunner::runShell(QString command, QString workingDirectory,
                                                   std::chrono::milliseconds timeout)
{
#ifdef Q_OS_WIN
    // This is no coroutine: it hands back the task of run(), which takes its arguments by value,
    // so nothing here has to outlive the call.
    return run(QStringLiteral("cmd"), {QStringLiteral("/d"), QStringLiteral("/c"), command},
               workingDirectory, timeout);
#else
    return run(QStringLiteral("sh"), {QStringLiteral("-c"), command}, workingDirectory, timeout);
#endif
}

} // namespace quillbay
