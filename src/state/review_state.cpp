/*
 * Joins the accounts, the selected request and the comparison with the last reviewed commit into
 * one state object, and turns their signals into its own. Commands are passed on to the registry
 * or the selection, whose signals come back through the connections made in the constructor and
 * followRegistry(). Changes of the active account's list raise a revision. Posting a review or
 * comment records the reviewed head, which movedSinceReview() and followInterdiff() read later.
 * Reading the accounts starts from the event loop after construction, and dispose() shuts the
 * registry down at the latest on destruction.
 */
#include "state/review_state.h"

#include "models/commit_sha.h"
#include "models/service_error.h"
#include "services/config_service.h"
#include "services/start_detached.h"
#include "state/account_runtime.h"

#include <QDir>
#include <QPointer>

namespace quillbay {

// m_registry is built from m_options, so m_options must be declared before it. The lookup captures
// this, and runs later, when the selection needs a client.
ReviewState::ReviewState(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_registry(m_options.providerFactory, m_options.pollInterval)
    , m_selection([this](const QString &id) { return serviceForAccount(id); })
{
    followRegistry();
    connect(&m_selection, &ReviewSelection::changed, this, &ReviewState::changed);
    connect(&m_selection, &ReviewSelection::selectionChanged, this, &ReviewState::selectionChanged);
    connect(&m_selection, &ReviewSelection::filesChanged, this,
            &ReviewState::selectionFilesChanged);
    connect(&m_selection, &ReviewSelection::viewedFilesChanged, this,
            &ReviewState::viewedFilesChanged);
    connect(&m_selection, &ReviewSelection::submittingChanged, this,
            &ReviewState::submittingChanged);
    // The reviewed request leaves that account's pending list and counts as completed.
    connect(
        &m_selection, &ReviewSelection::reviewSubmitted, this,
        [this](const QString &accountId) { startDetached(m_registry.refresh(accountId), this); });
    connect(&m_selection, &ReviewSelection::postedAt, this, &ReviewState::rememberReviewedHead);
    connect(&m_selection, &ReviewSelection::selectionChanged, this, &ReviewState::followInterdiff);
    connect(&m_selection, &ReviewSelection::filesChanged, this, &ReviewState::followInterdiff);
    connect(&m_interdiff, &ReviewInterdiff::changed, this, [this] {
        Q_EMIT interdiffChanged();
        Q_EMIT changed();
    });
    // Read after the constructor returns, so listeners that subscribe now hear it.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(load(), this); }, Qt::QueuedConnection);
}

ReviewState::~ReviewState()
{
    dispose();
}

// Can be called ahead of the destructor; the flag makes a second call do nothing and stops a
// load() that is still reading the accounts.
void ReviewState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_registry.dispose();
}

// ---- Start-up and connecting -------------------------------------------------------

QCoro::Task<void> ReviewState::load()
{
    QPointer self(this);
    co_await m_registry.read();
    if (!self || m_disposed)
        co_return;
    // Loaded before the announcement below, so listeners that ask movedSinceReview() on hearing it
    // get the stored heads.
    m_seenHeads = SeenHeadsStore::loadAll();
    m_initializing = false;
    announceActiveInbox();
    co_await m_registry.connectAll();
    if (!self)
        co_return;
    Q_EMIT accountsChanged();
    Q_EMIT changed();
}

// List and CI changes of an account in the background go out with its id; the inbox signals are
// kept for the active one.
void ReviewState::followRegistry()
{
    connect(&m_registry, &AccountRegistry::activeChanged, this, &ReviewState::announceActiveInbox);
    connect(&m_registry, &AccountRegistry::accountsChanged, this, [this] {
        Q_EMIT accountsChanged();
        Q_EMIT changed();
    });
    connect(&m_registry, &AccountRegistry::listsChanged, this, [this](AccountRuntime *rt) {
        // Done for inactive accounts too, since the selection stays with the account it was made
        // in after a switch.
        m_selection.follow(rt->config().id(), rt->inbox().pendingReviews());
        if (m_registry.isActive(rt)) {
            announceInboxChange();
            Q_EMIT changed();
        }
        Q_EMIT accountListsChanged(rt->config().id());
    });
    connect(&m_registry, &AccountRegistry::refreshStateChanged, this, [this](AccountRuntime *rt) {
        if (m_registry.isActive(rt))
            Q_EMIT refreshStateChanged();
    });
    connect(&m_registry, &AccountRegistry::runtimeChanged, this, [this](AccountRuntime *rt) {
        if (m_registry.isActive(rt)) {
            Q_EMIT accountsChanged();
            Q_EMIT changed();
        }
    });
    // Every account's user name is shown.
    connect(&m_registry, &AccountRegistry::usernameChanged, this, [this] {
        Q_EMIT accountsChanged();
        Q_EMIT changed();
    });
    connect(&m_registry, &AccountRegistry::ciStatusesChanged, this,
            [this](AccountRuntime *rt, const QSet<QString> &keys) {
                onCiStatuses(rt, keys);
                Q_EMIT accountCiStatusesChanged(rt->config().id());
            });
}

void ReviewState::onCiStatuses(const AccountRuntime *runtime, const QSet<QString> &ciKeys)
{
    if (!m_registry.isActive(runtime))
        return;
    Q_EMIT ciStatusesChanged(ciKeys);
    // With updated keys {A, B} and a selected request of key C, the list hears of the change but
    // the selection does not.
    if (selectedPr() && ciKeys.contains(selectedPr()->ciKey()))
        Q_EMIT selectedCiStatusChanged();
    Q_EMIT changed();
}

// The revision is raised before the signal, so a slot that reads it sees the new one.
void ReviewState::announceInboxChange()
{
    ++m_inboxRevision;
    Q_EMIT inboxChanged();
}

// Used at start-up and on a switch of account, when lists, refresh state and CI statuses come from
// another inbox. The CI set names no keys, as the whole inbox changed.
void ReviewState::announceActiveInbox()
{
    Q_EMIT accountsChanged();
    announceInboxChange();
    Q_EMIT refreshStateChanged();
    Q_EMIT ciStatusesChanged({});
    if (selectedPr())
        Q_EMIT selectedCiStatusChanged();
    Q_EMIT changed();
}

// Returns the registry's task as it is instead of awaiting it, so no coroutine of this object is
// left waiting. The account commands and selection calls below that return a task work the same
// way.
QCoro::Task<void> ReviewState::refreshAccount(QString id)
{
    return m_registry.refresh(std::move(id));
}

// ---- Read-only views ---------------------------------------------------------------

const AccountInbox &ReviewState::inbox() const
{
    // Static, because the function returns a reference that must outlive the call when no account
    // is active.
    static const AccountInbox empty;
    const AccountRuntime *rt = m_registry.activeRuntime();
    return rt ? rt->inbox() : empty;
}

const AccountInbox *ReviewState::inboxOf(const QString &accountId) const
{
    const AccountRuntime *rt = m_registry.runtime(accountId);
    return rt ? &rt->inbox() : nullptr;
}

// Filtered and sorted anew at each call. Hiding approved and direct-only come from the active
// inbox, search text and sort order from this object, so the latter two stay the same across a
// switch of account.
QList<ReviewRequest> ReviewState::filteredReviews() const
{
    const AccountInbox &shown = inbox();
    return inbox::filterAndSort(shown.pendingReviews(), shown.hideApproved(), m_searchQuery,
                                m_sortField, m_sortDescending, shown.directOnly());
}

std::optional<AccountConfig> ReviewState::selectionAccount() const
{
    const std::optional<QString> &id = m_selection.accountId();
    return id ? m_registry.account(*id) : std::nullopt;
}

std::optional<QString> ReviewState::reviewedHead(const QString &accountId,
                                                 const ReviewRequest &request) const
{
    const auto it =
        m_seenHeads.constFind(SeenHeadsStore::keyOf(accountId, request.repo(), request.number()));
    return it == m_seenHeads.constEnd() ? std::nullopt : it->reviewedHead;
}

bool ReviewState::movedSinceReview(const ReviewRequest &request) const
{
    const std::optional<QString> activeId = activeAccountId();
    if (!activeId || !hasSha(request.headSha()))
        return false;
    const std::optional<QString> reviewed = reviewedHead(*activeId, request);
    // Reviewed at aaa and now at bbb gives true; still at aaa, or without a reviewed head, gives
    // false.
    return reviewed && reviewed != request.headSha();
}

void ReviewState::rememberReviewedHead(const QString &accountId, const QString &repo, qint64 number,
                                       const QString &headSha)
{
    const QString key = SeenHeadsStore::keyOf(accountId, repo, number);
    // A second comment on the same head changes nothing, so nothing is written or signalled. A
    // request without an entry yields an empty value here and goes on.
    if (m_seenHeads.value(key).reviewedHead == headSha)
        return;
    // Kept for this run even when the file cannot be written (the store says so).
    SeenHeadsStore::setReviewedHead(key, headSha);
    SeenHeads &heads = m_seenHeads[key];
    heads.reviewedHead = headSha;
    heads.updatedAt = QDateTime::currentDateTime();
    Q_EMIT reviewedHeadsChanged();
    // movedSinceReview() may now answer differently for rows of the list, so the list counts as
    // changed.
    announceInboxChange();
    Q_EMIT changed();
}

void ReviewState::followInterdiff()
{
    std::optional<ReviewInterdiff::Target> target;
    const std::optional<ReviewRequest> &selected = m_selection.selectedPr();
    const std::optional<QString> &accountId = m_selection.accountId();
    if (selected && accountId && hasSha(selected->headSha())) {
        // The reviewed head is read once per selection and head: a comment posted while
        // reading the changes must not take them away.
        const QString shown = selectionKey() + QLatin1Char('@') + *selected->headSha();
        // Example: reviewed at aaa and selected at bbb, aaa is kept as the start. A comment posted
        // then stores bbb as the reviewed head, but shown is unchanged, so the changes from aaa to
        // bbb stay.
        if (shown != m_interdiffShown) {
            m_interdiffShown = shown;
            m_interdiffFrom = reviewedHead(*accountId, *selected);
        }
        // There is nothing to compare without a reviewed head or when it equals the shown one;
        // while the files load or after they failed, the target stays empty too.
        if (m_interdiffFrom && m_interdiffFrom != selected->headSha() &&
            !m_selection.isLoadingFiles() && !m_selection.diffError())
            target = ReviewInterdiff::Target{*accountId, selected->repo(), selected->number(),
                                             *m_interdiffFrom, *selected->headSha()};
    } else {
        // Forgotten, so selecting the same request again reads the reviewed head afresh. A
        // selection whose head commit is not yet resolved comes here too.
        m_interdiffShown.clear();
    }
    m_interdiff.follow(target, m_selection.service(), m_selection.prFiles());
}

// The active account's id is part of the key: with a1|org/app#7 selected, the same request listed
// under the active account a2 is not selected.
bool ReviewState::isSelected(const ReviewRequest &request) const
{
    return selectedPr() && ReviewSelection::keyOf(activeAccountId(), request) == selectionKey();
}

std::optional<ReviewRequest> ReviewState::listedRequest(const QString &accountId,
                                                        const ReviewRequest &request) const
{
    const AccountRuntime *rt = m_registry.runtime(accountId);
    if (!rt)
        return std::nullopt;
    // Matched by repo and number, so a record with an old title or head still finds its current
    // one. Without a match the request is not on the account's pending list.
    for (const ReviewRequest &listed : rt->inbox().pendingReviews())
        if (listed.repo() == request.repo() && listed.number() == request.number())
            return listed;
    return std::nullopt;
}

std::shared_ptr<ProviderService> ReviewState::activeService() const
{
    AccountRuntime *rt = m_registry.activeRuntime();
    return rt ? rt->service() : nullptr;
}

std::shared_ptr<ProviderService> ReviewState::serviceForAccount(const QString &id) const
{
    AccountRuntime *rt = m_registry.runtime(id);
    return rt ? rt->service() : nullptr;
}

bool ReviewState::credentialStoreAvailable() const
{
    return ConfigService::credentialStoreAvailable();
}

std::optional<QString> ReviewState::credentialStoreNotice() const
{
    if (!isConfigured() || credentialStoreAvailable())
        return std::nullopt;
    // Tokens already in the file outlast the session, so they get a different text from tokens
    // held until exit.
    if (ConfigService::fileHoldsTokens())
        return QStringLiteral("🔒 Schlüsselbund nicht verfügbar – gespeicherte Tokens bleiben "
                              "unverschlüsselt in %1; neue Tokens gelten nur bis zum Beenden.")
            .arg(QDir::toNativeSeparators(ConfigService::configPath()));
    return QStringLiteral("🔒 Schlüsselbund nicht verfügbar – Tokens gelten nur bis zum Beenden.");
}

std::optional<qint64> ReviewState::projectNumber() const
{
    const auto account = activeAccount();
    return account ? account->projectNumber() : std::nullopt;
}

std::optional<QString> ReviewState::projectOwner() const
{
    const auto account = activeAccount();
    return account ? account->orgLogin() : std::nullopt;
}

std::optional<QString> ReviewState::boardStatusFilter() const
{
    const auto account = activeAccount();
    return account ? account->boardStatusFilter() : std::nullopt;
}

// ---- Account commands --------------------------------------------------------------

QCoro::Task<void> ReviewState::addAccount(ProviderType provider, QString token,
                                          std::optional<QString> alias,
                                          std::optional<QString> baseUrl)
{
    return m_registry.add(provider, std::move(token), std::move(alias), std::move(baseUrl));
}

QCoro::Task<void> ReviewState::removeAccount(QString id)
{
    return m_registry.remove(std::move(id));
}

void ReviewState::switchAccount(const QString &id)
{
    m_registry.switchTo(id);
}

QCoro::Task<void> ReviewState::setProjectConfig(std::optional<qint64> number,
                                                std::optional<QString> owner)
{
    return m_registry.setProjectConfig(number, std::move(owner));
}

QCoro::Task<void> ReviewState::setBoardStatusFilter(std::optional<QString> status)
{
    return m_registry.setBoardStatusFilter(std::move(status));
}

// ---- List settings -----------------------------------------------------------------

void ReviewState::setSearchQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Compared after trimming: going from "fix" to "fix " announces nothing.
    if (trimmed == m_searchQuery)
        return;
    m_searchQuery = trimmed;
    announceInboxChange();
    Q_EMIT changed();
}

void ReviewState::setSort(PrSortField field, bool descending)
{
    if (field == m_sortField && descending == m_sortDescending)
        return;
    m_sortField = field;
    m_sortDescending = descending;
    announceInboxChange();
    Q_EMIT changed();
}

// The choice lives in the active account's inbox, where filteredReviews() reads it; without an
// active account nothing happens.
void ReviewState::toggleHideApproved()
{
    if (AccountRuntime *rt = m_registry.activeRuntime())
        rt->toggleHideApproved();
}

void ReviewState::toggleDirectOnly()
{
    if (AccountRuntime *rt = m_registry.activeRuntime())
        rt->toggleDirectOnly();
}

void ReviewState::openInBrowser(const QString &url)
{
    // Addresses come from the hosts' answers: only web pages are opened.
    const QUrl parsed(url, QUrl::StrictMode);
    // A file address with three slashes has no host and stops here; an ftp address with a host
    // passes and stops at the scheme check below.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (m_options.urlOpener)
        m_options.urlOpener(parsed);
}

// ---- Selection ---------------------------------------------------------------------

QCoro::Task<void> ReviewState::selectPr(std::optional<ReviewRequest> request)
{
    // The account active at this moment is bound to the selection; a later switch does not move
    // it.
    return m_selection.select(std::move(request), activeAccountId());
}

void ReviewState::toggleFileViewed(const QString &path)
{
    m_selection.toggleFileViewed(path);
}

QCoro::Task<std::optional<QString>> ReviewState::getFileContent(QString path)
{
    return m_selection.getFileContent(std::move(path));
}

ContentFetcher ReviewState::selectionContentFetcher() const
{
    const std::optional<ReviewRequest> &selected = m_selection.selectedPr();
    // The result is empty without a selection; otherwise it is built from the repo and head
    // selected at this call.
    if (!selected)
        return {};
    return contentFetcherFor(m_selection.service(), selected->repo(), selected->headSha());
}

QCoro::Task<void> ReviewState::submitReview(QString body, ReviewEvent event)
{
    return m_selection.submitReview(std::move(body), event);
}

QCoro::Task<bool> ReviewState::submitLineComment(LineComment comment)
{
    return m_selection.submitLineComment(std::move(comment));
}

} // namespace quillbay
