#pragma once

#include "models/git_models.h"
#include "models/validation_result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillbay {

class GitWatcher;

// The local quality gate: the chosen working copy, its git facts and the latest check,
// re-run whenever the git index settles after a change.
class AppState : public QObject
{
    Q_OBJECT
public:
    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    const std::optional<QString> &repoPath() const { return m_repoPath; }
    const std::optional<QString> &repoName() const { return m_repoName; }
    const std::optional<QString> &branch() const { return m_branch; }
    const QList<GitCommit> &commits() const { return m_commits; }
    const QList<GitFileChange> &fileChanges() const { return m_fileChanges; }
    const ValidationResult &validation() const { return m_validation; }
    bool isWatching() const { return m_isWatching; }
    const std::optional<QString> &repoError() const { return m_repoError; }
    const std::optional<DetectedLanguage> &language() const { return m_language; }
    bool isFixing() const { return m_isFixing; }

    // Takes a working copy; a directory outside any work tree only sets repoError.
    QCoro::Task<void> setRepository(QString path);
    // Formats the working copy with its language's formatter, then checks it again.
    QCoro::Task<void> fixFormatting();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> refreshGitInfo();
    QCoro::Task<void> onGitIndexChanged();
    QCoro::Task<void> runValidation(QString path, quint64 run);
    bool isCurrentSelection(quint64 selection) const { return selection == m_selection; }

    std::optional<QString> m_repoPath;
    std::optional<QString> m_repoName;
    std::optional<QString> m_branch;
    QList<GitCommit> m_commits;
    QList<GitFileChange> m_fileChanges;
    ValidationResult m_validation = ValidationResult::idle();
    std::unique_ptr<GitWatcher> m_watcher;
    bool m_isWatching = false;
    std::optional<QString> m_repoError;
    std::optional<DetectedLanguage> m_language;
    bool m_isFixing = false;

    // Each repository choice and each check gets a number; only the newest may store
    // its outcome, so a slow older run never overwrites a newer one. A choice becomes a
    // selection only once git accepted the directory.
    quint64 m_choice = 0;
    quint64 m_takenChoice = 0;
    quint64 m_selection = 0;
    quint64 m_validationRun = 0;
};

} // namespace quillbay
