#pragma once

#include "models/account_config.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "models/review_event.h"
#include "services/seen_heads_store.h"
#include "state/account_inbox.h"
#include "state/account_registry.h"
#include "state/content_fetcher.h"
#include "state/inbox_statistics.h"
#include "state/provider_factory.h"
#include "state/review_interdiff.h"
#include "state/review_selection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

class AccountRuntime;

// The review desk: the connected accounts (kept by its account registry, one runtime per
// account, each polling its inbox); the active account's inbox; the one selected request
// with its files, viewed marks, reviews and inline comments, which stays with the account
// it was selected in.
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
    QList<AccountConfig> accounts() const { return m_registry.accounts(); }
    std::optional<AccountConfig> activeAccount() const { return m_registry.activeAccount(); }
    const std::optional<QString> &activeAccountId() const { return m_registry.activeAccountId(); }
    std::shared_ptr<ProviderService> activeService() const;
    std::shared_ptr<ProviderService> serviceForAccount(const QString &id) const;
    bool isConfigured() const { return !m_registry.accounts().isEmpty(); }
    QHash<QString, std::optional<QString>> accountUsernames() const
    {
        return m_registry.usernames();
    }
    // False while tokens can only be kept in memory for this run.
    bool credentialStoreAvailable() const;
    // The notice shown with the accounts when the credential store is unavailable.
    std::optional<QString> credentialStoreNotice() const;
    // The active account's project settings; absent without accounts.
    std::optional<qint64> projectNumber() const;
    std::optional<QString> projectOwner() const;
    std::optional<QString> boardStatusFilter() const;

    // The active account's inbox: its lists, CI statuses and figures; an empty inbox
    // without an active account.
    const AccountInbox &inbox() const;
    // Any account's inbox; null when the account has no runtime.
    const AccountInbox *inboxOf(const QString &accountId) const;
    bool isInitializing() const { return m_initializing; }
    // Reading the configuration, or refreshing the active account.
    bool isLoading() const { return m_initializing || inbox().isLoading(); }
    // The active inbox as the request list shows it: filtered by the hide flag and the
    // search, sorted.
    QList<ReviewRequest> filteredReviews() const;
    // Grows with every inboxChanged(): a view that kept the revision it shows knows, on
    // changed(), whether its list must be made again.
    quint64 inboxRevision() const { return m_inboxRevision; }

    // The selection.
    const std::optional<ReviewRequest> &selectedPr() const { return m_selection.selectedPr(); }
    // Names the selected request across accounts ("{account}|{repo}#{number}"); empty
    // without a selection.
    QString selectionKey() const { return m_selection.key(); }
    const QList<PrFile> &prFiles() const { return m_selection.prFiles(); }
    bool isLoadingFiles() const { return m_selection.isLoadingFiles(); }
    const std::optional<QString> &diffError() const { return m_selection.diffError(); }
    bool isFileViewed(const QString &path) const { return m_selection.isFileViewed(path); }
    qint64 viewedFileCount() const { return m_selection.viewedFileCount(); }
    // Submitting and its errors of the selected request; another request's stay with it.
    bool isSubmitting() const { return m_selection.isSubmitting(); }
    std::optional<QString> submitError() const { return m_selection.submitError(); }
    std::optional<QString> commentError() const { return m_selection.commentError(); }
    std::optional<QString> submitErrorOf(const QString &selectionKey) const
    {
        return m_selection.submitErrorOf(selectionKey);
    }
    std::optional<QString> commentErrorOf(const QString &selectionKey) const
    {
        return m_selection.commentErrorOf(selectionKey);
    }
    // The client of the account the selection was made in; null without a selection.
    std::shared_ptr<ProviderService> selectionService() const { return m_selection.service(); }
    // The account the selection was made in, whose name its reviews are posted under.
    std::optional<AccountConfig> selectionAccount() const;
    // Whether the request of the active inbox is the selection (same account, repository
    // and number).
    bool isSelected(const ReviewRequest &request) const;
    // The record of the request as the account's last list has it (with its current head
    // commit); absent when the list no longer holds it or the account is gone.
    std::optional<ReviewRequest> listedRequest(const QString &accountId,
                                               const ReviewRequest &request) const;

    // The head at which the user last reviewed or commented on the request from here, in
    // that account.
    std::optional<QString> reviewedHead(const QString &accountId,
                                        const ReviewRequest &request) const;
    // Whether a request of the active inbox moved past the head the user last reviewed.
    bool movedSinceReview(const ReviewRequest &request) const;
    // The selected request's changes since the user's last review.
    const ReviewInterdiff &interdiff() const { return m_interdiff; }
    void setDiffScope(ReviewInterdiff::Scope scope) { m_interdiff.setScope(scope); }

    // The request list's own settings (not stored).
    const QString &searchQuery() const { return m_searchQuery; }
    PrSortField sortField() const { return m_sortField; }
    bool sortDescending() const { return m_sortDescending; }

    // Commands.
    QCoro::Task<void> addAccount(ProviderType provider, QString token, std::optional<QString> alias,
                                 std::optional<QString> baseUrl);
    QCoro::Task<void> removeAccount(QString id);
    void switchAccount(const QString &id);
    QCoro::Task<void> setProjectConfig(std::optional<qint64> number, std::optional<QString> owner);
    QCoro::Task<void> setBoardStatusFilter(std::optional<QString> status);
    void setSearchQuery(const QString &text);
    void setSort(PrSortField field, bool descending);
    void toggleHideApproved();
    void toggleDirectOnly();
    QCoro::Task<void> selectPr(std::optional<ReviewRequest> request);
    void toggleFileViewed(const QString &path);
    QCoro::Task<std::optional<QString>> getFileContent(QString path);
    // Reads file contents of the request selected now, through its account, at its head,
    // whatever is selected later. Empty without a head commit.
    ContentFetcher selectionContentFetcher() const;
    QCoro::Task<void> submitReview(QString body, ReviewEvent event);
    QCoro::Task<bool> submitLineComment(LineComment comment);
    void openInBrowser(const QString &url);
    // Refreshes an account now (the poll timer does the same every interval).
    QCoro::Task<void> refreshAccount(QString id);
    void dispose();

Q_SIGNALS:
    // Anything shown changed, except the loading flag alone (refreshStateChanged).
    void changed();
    // Narrow signals for views that must not redo work on every change. Each comes
    // together with changed(), except refreshStateChanged.
    // The active inbox's requests, issues or board items, or the list's filter, search or
    // sort changed (and with them the figures).
    void inboxChanged();
    // The accounts, their user names, which one is active, or the active account's board
    // settings, board status options or refresh error changed.
    void accountsChanged();
    // isLoading or the active inbox's time of last refresh changed. A poll whose answer
    // equals what is shown emits only this.
    void refreshStateChanged();
    // The selected request or its record (title, approvals, head commit) changed.
    void selectionChanged();
    // The selection's files, their loading flag or the load error changed.
    void selectionFilesChanged();
    // Viewed marks of the selection changed.
    void viewedFilesChanged();
    // submitting, submitError or commentError changed.
    void submittingChanged();
    // CI statuses of the active inbox changed: those of these CI keys, or (empty) any.
    void ciStatusesChanged(const QSet<QString> &ciKeys);
    // The CI status of the selected request in the active inbox changed.
    void selectedCiStatusChanged();
    // Any account's (not only the active one's) pending list or CI statuses changed.
    void accountListsChanged(const QString &accountId);
    void accountCiStatusesChanged(const QString &accountId);
    // The heads the user last reviewed changed (the inbox marks move with them).
    void reviewedHeadsChanged();
    // The selection's changes since the last review, or their scope, changed.
    void interdiffChanged();

private:
    QCoro::Task<void> load();
    // Tells the views what the registry's runtimes and accounts changed.
    void followRegistry();
    void onCiStatuses(const AccountRuntime *runtime, const QSet<QString> &ciKeys);
    // Another inbox is shown (or none): everything of it is new to the views.
    void announceActiveInbox();
    void announceInboxChange();
    void rememberReviewedHead(const QString &accountId, const QString &repo, qint64 number,
                              const QString &headSha);
    // Offers the selection's changes since its last review, when its head moved past it.
    void followInterdiff();

    Options m_options;
    AccountRegistry m_registry;
    bool m_initializing = true;
    bool m_disposed = false;
    ReviewSelection m_selection;
    QHash<QString, SeenHeads> m_seenHeads;
    ReviewInterdiff m_interdiff;
    // The selection and head the interdiff was last read for, and the reviewed head then.
    QString m_interdiffShown;
    std::optional<QString> m_interdiffFrom;

    QString m_searchQuery;
    PrSortField m_sortField = PrSortField::created;
    bool m_sortDescending = true;
    quint64 m_inboxRevision = 0;
};

} // namespace quillbay
