#pragma once

#include "models/account_config.h"
#include "models/github_models.h"
#include "models/pr_diff_models.h"
#include "models/review_event.h"
#include "state/inbox_statistics.h"
#include "state/provider_factory.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillbay {

class AccountRuntime;

// The review desk: one runtime per connected account, each polled every 30 seconds;
// the active account's inbox with its figures; the one selected request with its files
// and viewed marks; reviews and inline comments.
//
// The selection belongs to the account it was selected in: its files, marks, contents,
// reviews and comments always go through that account's client, whichever account is
// active later.
class ReviewState : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Required: makes each account's hosting client.
        ProviderFactory providerFactory;
        std::chrono::milliseconds pollInterval{std::chrono::seconds(30)};
        // Shows an http(s) address in the browser; without one nothing is opened.
        std::function<void(const QUrl &)> urlOpener;
    };

    explicit ReviewState(Options options, QObject *parent = nullptr);
    ~ReviewState() override;

    // Accounts.
    QList<AccountConfig> accounts() const { return m_accounts; }
    std::optional<AccountConfig> activeAccount() const;
    const std::optional<QString> &activeAccountId() const { return m_activeAccountId; }
    std::shared_ptr<ProviderService> activeService() const;
    std::shared_ptr<ProviderService> serviceForAccount(const QString &id) const;
    bool isConfigured() const { return !m_accounts.isEmpty(); }
    QHash<QString, std::optional<QString>> accountUsernames() const;
    // False while tokens can only be kept in memory for this run.
    bool credentialStoreAvailable() const;
    // The notice shown with the accounts when the credential store is unavailable.
    std::optional<QString> credentialStoreNotice() const;

    // The active account's inbox.
    bool isInitializing() const { return m_initializing; }
    bool isLoading() const;
    std::optional<QString> error() const;
    std::optional<QDateTime> lastRefresh() const;
    QList<GitHubPullRequest> pendingReviews() const;
    QList<GitHubPullRequest> filteredReviews() const;
    QList<GitHubIssue> assignedIssues() const;
    QList<ProjectBoardItem> projectItems() const;
    QStringList boardStatusOptions() const;
    bool hideApproved() const;
    std::optional<qint64> projectNumber() const;
    std::optional<QString> projectOwner() const;
    std::optional<QString> boardStatusFilter() const;
    std::optional<CiStatus> ciStatusFor(const GitHubPullRequest &request) const;

    // Figures of the active inbox.
    qint64 pendingCount() const;
    qint64 approvedCount() const;
    qint64 needsFirstReviewCount() const;
    qint64 urgentCount() const;
    qint64 issueCount() const;
    qint64 boardOnlyCount() const;
    qint64 directCount() const;
    qint64 completedThisSession() const;
    QList<QPair<QString, qint64>> actionableByRepo() const;
    std::array<qint64, 4> actionableAgeBuckets() const;
    std::chrono::minutes avgActionableAge() const;

    // The selection.
    const std::optional<GitHubPullRequest> &selectedPr() const { return m_selectedPr; }
    // Names the selected request across accounts ("{account}|{repo}#{number}"); empty
    // without a selection.
    QString selectionKey() const;
    const QList<PrFile> &prFiles() const { return m_prFiles; }
    bool isLoadingFiles() const { return m_loadingFiles; }
    const std::optional<QString> &diffError() const { return m_diffError; }
    bool isFileViewed(const QString &path) const { return m_viewedFiles.value(path, false); }
    qint64 viewedFileCount() const;
    bool isSubmitting() const { return m_submitting; }
    const std::optional<QString> &submitError() const { return m_submitError; }
    const std::optional<QString> &commentError() const { return m_commentError; }
    // The client of the account the selection was made in; null without a selection.
    std::shared_ptr<ProviderService> selectionService() const;

    // The request list's own settings (not stored).
    const QString &searchQuery() const { return m_searchQuery; }
    PrSortField sortField() const { return m_sortField; }
    bool sortDescending() const { return m_sortDescending; }

    // Commands.
    QCoro::Task<void> addAccount(ProviderType provider, QString token,
                                 std::optional<QString> alias, std::optional<QString> baseUrl);
    QCoro::Task<void> removeAccount(QString id);
    void switchAccount(const QString &id);
    QCoro::Task<void> setProjectConfig(std::optional<qint64> number, std::optional<QString> owner);
    QCoro::Task<void> setBoardStatusFilter(std::optional<QString> status);
    void setSearchQuery(const QString &text);
    void setSort(PrSortField field, bool descending);
    void toggleHideApproved();
    QCoro::Task<void> selectPr(std::optional<GitHubPullRequest> request);
    void toggleFileViewed(const QString &path);
    QCoro::Task<std::optional<QString>> getFileContent(QString path);
    QCoro::Task<void> submitReview(QString body, ReviewEvent event);
    QCoro::Task<bool> submitLineComment(LineComment comment);
    void openInBrowser(const QString &url);
    // Refreshes an account now (the poll timer does the same every interval).
    QCoro::Task<void> refreshAccount(QString id);
    void dispose();

Q_SIGNALS:
    void changed();
    // Narrow signals for views that must not redo work on every change; each comes
    // together with changed().
    // The selected request or its record (title, approvals, head commit) changed.
    void selectionChanged();
    // The selection's files, their loading flag or the load error changed.
    void selectionFilesChanged();
    // Viewed marks of the selection changed.
    void viewedFilesChanged();
    // submitting, submitError or commentError changed.
    void submittingChanged();
    // A CI status of the active account arrived.
    void ciStatusesChanged();

private:
    struct RefreshAnswer;

    QCoro::Task<void> load();
    QCoro::Task<void> connectAccount(AccountConfig account);
    QCoro::Task<void> lookUpUsername(QString id, std::shared_ptr<ProviderService> service);
    QCoro::Task<void> loadStatusOptions(QString id, std::shared_ptr<ProviderService> service,
                                        qint64 number, std::optional<QString> owner);
    QCoro::Task<void> verifyPrimedLogin(QString id, QString primedLogin);
    QCoro::Task<void> fetchCiStatuses(QString id, QList<GitHubPullRequest> requests);
    QCoro::Task<void> fetchCiQueue(QString id, std::shared_ptr<QList<GitHubPullRequest>> queue);
    QCoro::Task<void> loadViewedMarks(quint64 selection, std::shared_ptr<ProviderService> service,
                                      GitHubPullRequest request);
    QCoro::Task<void> tellViewed(std::shared_ptr<ProviderService> service, QString repo,
                                 qint64 number, QString path, bool viewed);
    QCoro::Task<void> saveAccountsInBackground();

    AccountRuntime *runtime(const QString &id) const;
    AccountRuntime *activeRuntime() const;
    void installRuntime(AccountConfig account, std::shared_ptr<ProviderService> service,
                        std::optional<QString> username);
    void startPolling(const QString &id);
    void pollTick(const QString &id);
    void replaceAccount(const AccountConfig &account);
    void applyRefresh(AccountRuntime &runtime, RefreshAnswer answer);
    void followSelection(const QString &accountId, const QList<GitHubPullRequest> &merged);
    void notifyIfActive(const QString &id);
    // Many answers in a row (CI statuses) notify once per frame.
    void notifySoonIfActive(const QString &id);
    void startDetached(QCoro::Task<void> task);

    Options m_options;
    QList<AccountConfig> m_accounts;
    std::optional<QString> m_activeAccountId;
    std::map<QString, std::unique_ptr<AccountRuntime>> m_runtimes;
    bool m_initializing = true;
    bool m_disposed = false;
    QTimer m_notifyTimer;

    std::optional<GitHubPullRequest> m_selectedPr;
    // The account the selection was made in, and a serial that tells answers for an
    // earlier selection apart.
    std::optional<QString> m_selectionAccountId;
    quint64 m_selectionSerial = 0;
    QList<PrFile> m_prFiles;
    bool m_loadingFiles = false;
    std::optional<QString> m_diffError;
    QHash<QString, bool> m_viewedFiles;
    bool m_submitting = false;
    std::optional<QString> m_submitError;
    std::optional<QString> m_commentError;

    QString m_searchQuery;
    PrSortField m_sortField = PrSortField::created;
    bool m_sortDescending = true;
};

} // namespace quillbay
