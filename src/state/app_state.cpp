/*
 * Keeps one working copy's git facts, check result and watcher current while coroutines overlap.
 * setRepository claims a selection number, stores the path, loads the facts through refreshGitInfo
 * and then starts a watcher whose callback runs onGitIndexChanged, which refreshes and validates
 * side by side. Since the object can vanish and newer work can begin during a wait, results are
 * stored only after checking a QPointer and the run's number. fixFormatting needs the language an
 * earlier check found and finishes with a fresh check.
 */
#include "state/app_state.h"

#include "models/service_error.h"
#include "services/git_service.h"
#include "services/git_watcher.h"
#include "services/start_detached.h"
#include "services/validator_service.h"

#include <QPointer>

namespace quillbay {

namespace {

QString errorText(const std::exception &error)
{
    if (const auto *service = dynamic_cast<const ServiceError *>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

} // namespace

AppState::AppState(QObject *parent)
    : QObject(parent)
{}

AppState::~AppState()
{
    // The watcher's callback captures this, so it is told to stop before the members are
    // destroyed.
    if (m_watcher)
        m_watcher->stop();
}

QCoro::Task<void> AppState::setRepository(QString path)
{
    QPointer self(this);
    const quint64 choice = ++m_choice;
    // Set once this choice is taken; a refused choice never touches the one in use.
    quint64 selection = 0;
    m_repoError.reset();
    try {
        const bool isRepo = co_await GitService::isGitRepo(path);
        if (!self)
            co_return;
        if (!isRepo) {
            // Only the newest choice may report a refusal; an older one would put its message over
            // a choice still being examined.
            if (choice == m_choice) {
                m_repoError = QStringLiteral("Kein gültiges Git-Repository: ") + path;
                Q_EMIT changed();
            }
            co_return;
        }
        // A later choice that was already taken stays.
        if (choice < m_takenChoice)
            co_return;
        // If choices 1 and 2 overlap and 2 is accepted first, this becomes 2 and choice 1 then
        // leaves above. If 1 is accepted first, 2 still replaces it later.
        m_takenChoice = choice;
        selection = ++m_selection;
        const std::optional<QString> name = co_await GitService::getRepoName(path);
        if (!self || !isCurrentSelection(selection))
            co_return;

        if (m_watcher)
            m_watcher->stop();
        m_watcher.reset();
        // Outdates a check still running for the previous path, so its result cannot replace the
        // idle state set below.
        ++m_validationRun;
        m_repoPath = path;
        m_repoName = name;
        m_language.reset();
        m_validation = ValidationResult::idle();
        Q_EMIT changed();

        co_await refreshGitInfo();
        if (!self || !isCurrentSelection(selection))
            co_return;
        m_watcher = std::make_unique<GitWatcher>(
            path, [this] { startDetached(onGitIndexChanged(), this); });
        GitWatcher *watcher = m_watcher.get();
        co_await watcher->start();
        if (!self || !isCurrentSelection(selection))
            co_return;
        m_isWatching = true;
        Q_EMIT changed();
    } catch (const std::exception &error) {
        // selection stays 0 until git accepts the directory, so an earlier failure is judged by
        // the choice number and a later one by the selection number.
        if (!self || (selection ? !isCurrentSelection(selection) : choice != m_choice))
            co_return;
        m_repoError = errorText(error);
        Q_EMIT changed();
    }
}

QCoro::Task<void> AppState::refreshGitInfo()
{
    if (!m_repoPath)
        co_return;
    QPointer self(this);
    const quint64 selection = m_selection;
    const QString path = *m_repoPath;
    // All three start at once.
    auto branchTask = GitService::getCurrentBranch(path);
    auto commitsTask = GitService::getRecentCommits(path);
    auto changesTask = GitService::getFileChanges(path);
    std::optional<QString> branch = co_await branchTask;
    QList<GitCommit> commits = co_await commitsTask;
    QList<GitFileChange> changes = co_await changesTask;
    if (!self || !isCurrentSelection(selection))
        co_return;
    // Stored together once all three calls have ended; if one throws, the previous facts all stay.
    m_branch = std::move(branch);
    m_commits = std::move(commits);
    m_fileChanges = std::move(changes);
    Q_EMIT changed();
}

QCoro::Task<void> AppState::onGitIndexChanged()
{
    if (!m_repoPath)
        co_return;
    QPointer self(this);
    const quint64 run = ++m_validationRun;
    m_validation = ValidationResult::processing();
    Q_EMIT changed();

    auto refresh = refreshGitInfo();
    // Created before the refresh is awaited, so the check does not wait for the git facts.
    auto validation = runValidation(*m_repoPath, run);
    try {
        co_await refresh;
    } catch (const std::exception &) {
        // The check below reports a git that cannot be started.
    }
    co_await validation;
    if (self)
        Q_EMIT changed();
}

QCoro::Task<void> AppState::runValidation(QString path, quint64 run)
{
    QPointer self(this);
    std::optional<ValidationOutcome> outcome;
    try {
        outcome = co_await ValidatorService::validate(path);
    } catch (const std::exception &error) {
        // A tool that cannot be started ends the check instead of leaving it running.
        outcome = ValidationOutcome{ValidationResult::error(errorText(error), {}, false),
                                    DetectedLanguage::unknown};
    }
    if (!self || run != m_validationRun)
        co_return;
    m_validation = outcome->result;
    m_language = outcome->language;
    Q_EMIT changed();
}

QCoro::Task<void> AppState::fixFormatting()
{
    if (!m_repoPath || !m_language || m_isFixing)
        co_return;
    QPointer self(this);
    const quint64 selection = m_selection;
    m_isFixing = true;
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await ValidatorService::fixFormatting(*m_repoPath, *m_language);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    // Cleared even if another repository was selected meanwhile, as otherwise the guard at the top
    // would block further formatting.
    m_isFixing = false;
    if (failure && isCurrentSelection(selection)) {
        // Shown in place of the check; the next index change checks again.
        ++m_validationRun;
        m_validation = ValidationResult::error(*failure, m_validation.hunks(), false);
    }
    Q_EMIT changed();
    if (!failure && isCurrentSelection(selection))
        co_await onGitIndexChanged();
}

} // namespace quillbay
