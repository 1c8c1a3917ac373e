#pragma once

#include "models/git_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillbay {

// Facts about a local git working copy. Each operation runs one git process in `path`;
// a non-zero exit gives the neutral result, a git that cannot be started throws.
class GitService
{
public:
    // An existing directory inside a work tree (git prints "false" inside .git).
    static QCoro::Task<bool> isGitRepo(QString path);
    // The name of the repository's top-level folder.
    static QCoro::Task<std::optional<QString>> getRepoName(QString path);
    static QCoro::Task<std::optional<QString>> getCurrentBranch(QString path);
    static QCoro::Task<QList<GitCommit>> getRecentCommits(QString path);
    static QCoro::Task<QList<GitFileChange>> getFileChanges(QString path);
    // Files with unstaged changes.
    static QCoro::Task<QStringList> getChangedFiles(QString path);
    // The unstaged diff with 3 lines of context; nullopt when there is none.
    static QCoro::Task<std::optional<QString>> getDiff(QString path);
    // The absolute path of the repository's index file (worktrees and submodules included).
    static QCoro::Task<std::optional<QString>> getIndexPath(QString path);

    static QList<GitCommit> parseLog(const QString &output);
    static QList<GitFileChange> parseStatus(const QString &output);
    static QStringList parseNameList(const QString &output);
};

} // namespace quillbay
