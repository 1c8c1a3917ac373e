/*
 * Answers questions about a working copy by running git and reading its standard output. The
 * queries go through runGit, which puts the guard options in front; the caller then checks ok and
 * either gives its neutral result or trims or parses the text. Nothing is kept between calls, so
 * an answer describes the repository only at the moment git ran.
 */
#include "services/git_service.h"

#include "services/process_runner.h"

#include <QDir>
#include <QFileInfo>

namespace quillbay {

namespace {

using namespace std::chrono_literals;

// text is filled whatever the exit code was, so callers must look at ok before using it.
struct GitOutput
{
    bool ok;
    QString text;
};

// Options that keep the repository's own configuration from starting programs, changing
// the parsed output or rewriting the index (which would wake the index watcher again).
QStringList guardedArguments(QStringList arguments)
{
    // These are options of git itself and must stand before the subcommand, so arguments come
    // last. With core.quotePath off, a file named "ü.txt" is printed as such and not as
    // "\303\274.txt".
    return argumentList("--no-optional-locks", "-c", "core.quotePath=false", "-c",
                        "core.fsmonitor=false", "-c", "color.ui=false") +
           arguments;
}

QCoro::Task<GitOutput> runGit(QString path, QStringList arguments)
{
    const ProcessOutput output = co_await ProcessRunner::run(
        QStringLiteral("git"), guardedArguments(std::move(arguments)), path, 60s);
    co_return GitOutput{output.exitCode == 0, output.standardOutput};
}

} // namespace

QList<GitCommit> GitService::parseLog(const QString &output)
{
    QList<GitCommit> commits;
    // Output ends with a newline, so split yields an empty last piece that must not become a
    // commit.
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            commits.append(GitCommit::fromLogLine(line));
    return commits;
}

QList<GitFileChange> GitService::parseStatus(const QString &output)
{
    QList<GitFileChange> changes;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.size() <= 2)
            continue;
        // A line holds the index column, the working tree column, a space and the path, so it must
        // not be trimmed as a whole. The index column wins: "AM a.cpp" gives "A", while " D b.cpp"
        // has a blank first column and gives "D" with path "b.cpp".
        const QString x = line.mid(0, 1).trimmed();
        const QString y = line.mid(1, 1).trimmed();
        const QString status = !x.isEmpty() ? x : !y.isEmpty() ? y : QStringLiteral("?");
        changes.append(GitFileChange(line.mid(3), status));
    }
    return changes;
}

QStringList GitService::parseNameList(const QString &output)
{
    QStringList names;
    // Names are appended untrimmed, because spaces at either end can belong to a file name.
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            names.append(line);
    return names;
}

QCoro::Task<bool> GitService::isGitRepo(QString path)
{
    // Checked first, so that a folder that no longer exists answers false without a git process
    // being started in it.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        co_return false;
    const GitOutput out = co_await runGit(path, argumentList("rev-parse", "--is-inside-work-tree"));
    co_return out.ok &&out.text.trimmed() == QLatin1String("true");
}

QCoro::Task<std::optional<QString>> GitService::getRepoName(QString path)
{
    const GitOutput out = co_await runGit(path, argumentList("rev-parse", "--show-toplevel"));
    if (!out.ok)
        co_return std::nullopt;
    co_return lastPathPiece(out.text.trimmed());
}

QCoro::Task<std::optional<QString>> GitService::getCurrentBranch(QString path)
{
    // On a detached HEAD git prints "HEAD", which is returned like a branch name. In a repository
    // without commits git fails, which gives nullopt.
    const GitOutput out = co_await runGit(path, argumentList("rev-parse", "--abbrev-ref", "HEAD"));
    if (!out.ok)
        co_return std::nullopt;
    co_return out.text.trimmed();
}

// Gives at most the newest 12 commits. --no-show-signature keeps a user's log.showSignature
// setting from adding lines that parseLog would take for commits.
QCoro::Task<QList<GitCommit>> GitService::getRecentCommits(QString path)
{
    // Hash, subject and relative date, separated by the unit separator U+001F.
    const GitOutput out =
        co_await runGit(path, argumentList("log", "--no-color", "--no-show-signature",
                                           "--format=%h\x1f%s\x1f%cr", "-12"));
    co_return out.ok ? parseLog(out.text) : QList<GitCommit>{};
}

QCoro::Task<QList<GitFileChange>> GitService::getFileChanges(QString path)
{
    // The porcelain format stays stable across git versions, and parseStatus relies on its fixed
    // columns.
    const GitOutput out = co_await runGit(path, argumentList("status", "--porcelain"));
    co_return out.ok ? parseStatus(out.text) : QList<GitFileChange>{};
}

QCoro::Task<QStringList> GitService::getChangedFiles(QString path)
{
    // --no-relative gives names from the repository's top level even when path is a subfolder.
    const GitOutput out = co_await runGit(
        path, argumentList("diff", "--no-ext-diff", "--no-relative", "--name-only"));
    co_return out.ok ? parseNameList(out.text) : QStringList{};
}

QCoro::Task<std::optional<QString>> GitService::getDiff(QString path)
{
    // The fixed prefixes override settings such as diff.noprefix, so file headers read a/ and b/
    // on any machine.
    const GitOutput out = co_await runGit(
        path, argumentList("diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-relative",
                           "--src-prefix=a/", "--dst-prefix=b/", "--unified=3"));
    // Callers cannot tell a failed git from a clean working tree; both give nullopt.
    if (!out.ok || out.text.isEmpty())
        co_return std::nullopt;
    co_return out.text;
}

QCoro::Task<std::optional<QString>> GitService::getIndexPath(QString path)
{
    // For a plain repository at /home/u/app git answers ".git/index", which becomes
    // /home/u/app/.git/index. An answer that is already absolute passes through absoluteFilePath
    // unchanged.
    const GitOutput out = co_await runGit(path, argumentList("rev-parse", "--git-path", "index"));
    const QString relative = out.text.trimmed();
    if (!out.ok || relative.isEmpty())
        co_return std::nullopt;
    // Relative answers are relative to the directory git ran in.
    co_return QDir::cleanPath(QDir(path).absoluteFilePath(relative));
}

} // namespace quillbay
