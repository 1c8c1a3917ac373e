#include "state/review_state.h"

#include "models/commit_sha.h"
#include "models/service_error.h"
#include "services/config_service.h"
#include "state/account_runtime.h"
#include "state/friendly_error.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace quillbay {

namespace {

void removeById(QList<AccountConfig> &accounts, const QString &id)
{
    accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                  [&](const AccountConfig &account) { return account.id() == id; }),
                   accounts.end());
}

} // namespace

ReviewState::ReviewState(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_selection([this](const QString &id) { return serviceForAccount(id); })
{
    Q_ASSERT(m_options.providerFactory);
    connect(&m_selection, &ReviewSelection::changed, this, &ReviewState::changed);
    connect(&m_selection, &ReviewSelection::selectionChanged, this, &ReviewState::selectionChanged);
    connect(&m_selection, &ReviewSelection::filesChanged, this,
            &ReviewState::selectionFilesChanged);
    connect(&m_selection, &ReviewSelection::viewedFilesChanged, this,
            &ReviewState::viewedFilesChanged);
    connect(&m_selection, &ReviewSelection::submittingChanged, this,
            &ReviewState::submittingChanged);
    // The reviewed request leaves that account's pending list and counts as completed.
    connect(&m_selection, &ReviewSelection::reviewSubmitted, this,
            [this](const QString &accountId) { startDetached(refreshAccount(accountId)); });
    connect(&m_selection, &ReviewSelection::postedAt, this, &ReviewState::rememberReviewedHead);
    connect(&m_selection, &ReviewSelection::selectionChanged, this, &ReviewState::followInterdiff);
    connect(&m_selection, &ReviewSelection::filesChanged, this, &ReviewState::followInterdiff);
    connect(&m_interdiff, &ReviewInterdiff::changed, this, [this] {
        Q_EMIT interdiffChanged();
        Q_EMIT changed();
    });
    // Read after the constructor returns, so listeners that subscribe now hear it.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(load()); }, Qt::QueuedConnection);
}

ReviewState::~ReviewState()
{
    dispose();
}

void ReviewState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (auto &[id, runtime] : m_runtimes)
        runtime->dispose();
}

void ReviewState::startDetached(QCoro::Task<void> task)
{
    // Every detached task catches its own failures; this only keeps it running.
    QCoro::connect(std::move(task), this, [] {});
}

// ---- Start-up and connecting -------------------------------------------------------

QCoro::Task<void> ReviewState::load()
{
    QPointer self(this);
    QList<AccountConfig> accounts;
    std::optional<QString> activeId;
    try {
        accounts = co_await ConfigService::getAccounts();
        activeId = co_await ConfigService::getActiveAccountId();
    } catch (const std::exception &) {
        // An unreadable file shows as no accounts; the next save writes a good one.
    }
    if (!self || m_disposed)
        co_return;
    m_seenHeads = SeenHeadsStore::loadAll();
    m_accounts = accounts;
    // A stored id that names no account counts as absent.
    const bool activeKnown = activeId && std::any_of(accounts.begin(), accounts.end(),
                                                     [&](const AccountConfig &account) {
                                                         return account.id() == *activeId;
                                                     });
    m_activeAccountId =
        activeKnown ? activeId
                    : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first().id()));
    m_initializing = false;
    announceActiveInbox();

    std::vector<QCoro::Task<void>> connections;
    for (const AccountConfig &account : accounts)
        connections.push_back(connectAccount(account));
    for (QCoro::Task<void> &connection : connections)
        co_await connection;
    if (self)
        Q_EMIT changed();
}

QCoro::Task<void> ReviewState::connectAccount(AccountConfig account)
{
    std::optional<QString> primedLogin;
    if (account.provider() == ProviderType::github &&
        account.alias().startsWith(QLatin1Char('@')) && account.alias().size() > 1)
        primedLogin = account.alias().mid(1);
    AccountRuntime *rt =
        installRuntime(account, m_options.providerFactory(account, primedLogin), std::nullopt);
    // Polling does not wait for the first answers: a host that hangs on one of them must
    // still be asked again.
    rt->startPolling();
    co_await rt->connectToHost(primedLogin);
}

AccountRuntime *ReviewState::installRuntime(AccountConfig account,
                                            std::shared_ptr<ProviderService> service,
                                            std::optional<QString> username)
{
    const QString id = account.id();
    auto owned = std::make_unique<AccountRuntime>(std::move(account), std::move(service),
                                                  std::move(username), m_options.providerFactory,
                                                  m_options.pollInterval);
    AccountRuntime *rt = owned.get();
    connect(rt, &AccountRuntime::listsChanged, this, [this, rt] {
        m_selection.follow(rt->config().id(), rt->inbox().pendingReviews());
        if (isActive(rt)) {
            Q_EMIT inboxChanged();
            Q_EMIT changed();
        }
    });
    connect(rt, &AccountRuntime::refreshStateChanged, this, [this, rt] {
        if (isActive(rt))
            Q_EMIT refreshStateChanged();
    });
    connect(rt, &AccountRuntime::changed, this, [this, rt] {
        if (isActive(rt))
            Q_EMIT changed();
    });
    // Every account's user name is shown.
    connect(rt, &AccountRuntime::usernameChanged, this, &ReviewState::changed);
    connect(rt, &AccountRuntime::ciStatusesChanged, this,
            [this, rt](const QSet<QString> &keys) { onCiStatuses(rt, keys); });
    m_runtimes[id] = std::move(owned);
    return rt;
}

void ReviewState::onCiStatuses(const AccountRuntime *runtime, const QSet<QString> &ciKeys)
{
    if (!isActive(runtime))
        return;
    Q_EMIT ciStatusesChanged();
    if (selectedPr() && ciKeys.contains(selectedPr()->ciKey()))
        Q_EMIT selectedCiStatusChanged();
    Q_EMIT changed();
}

void ReviewState::announceActiveInbox()
{
    Q_EMIT inboxChanged();
    Q_EMIT refreshStateChanged();
    Q_EMIT ciStatusesChanged();
    if (selectedPr())
        Q_EMIT selectedCiStatusChanged();
    Q_EMIT changed();
}

QCoro::Task<void> ReviewState::refreshAccount(QString id)
{
    AccountRuntime *rt = runtime(id);
    if (!rt || m_disposed)
        co_return;
    co_await rt->refresh();
}

// ---- Read-only views ---------------------------------------------------------------

AccountRuntime *ReviewState::runtime(const QString &id) const
{
    const auto it = m_runtimes.find(id);
    return it == m_runtimes.end() ? nullptr : it->second.get();
}

AccountRuntime *ReviewState::activeRuntime() const
{
    return m_activeAccountId ? runtime(*m_activeAccountId) : nullptr;
}

bool ReviewState::isActive(const AccountRuntime *runtime) const
{
    return m_activeAccountId && runtime->config().id() == *m_activeAccountId;
}

const AccountInbox &ReviewState::inbox() const
{
    static const AccountInbox empty;
    const AccountRuntime *rt = activeRuntime();
    return rt ? rt->inbox() : empty;
}

QList<GitHubPullRequest> ReviewState::filteredReviews() const
{
    const AccountInbox &shown = inbox();
    return inbox::filterAndSort(shown.pendingReviews(), shown.hideApproved(), m_searchQuery,
                                m_sortField, m_sortDescending);
}

std::optional<AccountConfig> ReviewState::selectionAccount() const
{
    const std::optional<QString> &id = m_selection.accountId();
    if (!id)
        return std::nullopt;
    for (const AccountConfig &account : m_accounts)
        if (account.id() == *id)
            return account;
    return std::nullopt;
}

std::optional<QString> ReviewState::reviewedHead(const QString &accountId,
                                                 const GitHubPullRequest &request) const
{
    const auto it =
        m_seenHeads.constFind(SeenHeadsStore::keyOf(accountId, request.repo(), request.number()));
    return it == m_seenHeads.constEnd() ? std::nullopt : it->reviewedHead;
}

bool ReviewState::movedSinceReview(const GitHubPullRequest &request) const
{
    if (!m_activeAccountId || !hasSha(request.headSha()))
        return false;
    const std::optional<QString> reviewed = reviewedHead(*m_activeAccountId, request);
    return reviewed && reviewed != request.headSha();
}

void ReviewState::rememberReviewedHead(const QString &accountId, const QString &repo, qint64 number,
                                       const QString &headSha)
{
    const QString key = SeenHeadsStore::keyOf(accountId, repo, number);
    if (m_seenHeads.value(key).reviewedHead == headSha)
        return;
    // Kept for this run even when the file cannot be written (the store says so).
    SeenHeadsStore::setReviewedHead(key, headSha);
    SeenHeads &heads = m_seenHeads[key];
    heads.reviewedHead = headSha;
    heads.updatedAt = QDateTime::currentDateTime();
    Q_EMIT reviewedHeadsChanged();
    Q_EMIT inboxChanged();
    Q_EMIT changed();
}

void ReviewState::followInterdiff()
{
    std::optional<ReviewInterdiff::Target> target;
    const std::optional<GitHubPullRequest> &selected = m_selection.selectedPr();
    const std::optional<QString> &accountId = m_selection.accountId();
    if (selected && accountId && hasSha(selected->headSha())) {
        // The reviewed head is read once per selection and head: a comment posted while
        // reading the changes must not take them away.
        const QString shown = selectionKey() + QLatin1Char('@') + *selected->headSha();
        if (shown != m_interdiffShown) {
            m_interdiffShown = shown;
            m_interdiffFrom = reviewedHead(*accountId, *selected);
        }
        if (m_interdiffFrom && m_interdiffFrom != selected->headSha() &&
            !m_selection.isLoadingFiles() && !m_selection.diffError())
            target = ReviewInterdiff::Target{*accountId, selected->repo(), selected->number(),
                                             *m_interdiffFrom, *selected->headSha()};
    } else {
        m_interdiffShown.clear();
    }
    m_interdiff.follow(target, m_selection.service(), m_selection.prFiles());
}

bool ReviewState::isSelected(const GitHubPullRequest &request) const
{
    return selectedPr() && ReviewSelection::keyOf(m_activeAccountId, request) == selectionKey();
}

std::optional<GitHubPullRequest> ReviewState::listedRequest(const QString &accountId,
                                                            const GitHubPullRequest &request) const
{
    const AccountRuntime *rt = runtime(accountId);
    if (!rt)
        return std::nullopt;
    for (const GitHubPullRequest &listed : rt->inbox().pendingReviews())
        if (listed.repo() == request.repo() && listed.number() == request.number())
            return listed;
    return std::nullopt;
}

std::optional<AccountConfig> ReviewState::activeAccount() const
{
    if (m_accounts.isEmpty())
        return std::nullopt;
    for (const AccountConfig &account : m_accounts)
        if (account.id() == m_activeAccountId)
            return account;
    return m_accounts.first();
}

std::shared_ptr<ProviderService> ReviewState::activeService() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->service() : nullptr;
}

std::shared_ptr<ProviderService> ReviewState::serviceForAccount(const QString &id) const
{
    AccountRuntime *rt = runtime(id);
    return rt ? rt->service() : nullptr;
}

QHash<QString, std::optional<QString>> ReviewState::accountUsernames() const
{
    QHash<QString, std::optional<QString>> names;
    for (const AccountConfig &account : m_accounts) {
        AccountRuntime *rt = runtime(account.id());
        names.insert(account.id(), rt ? rt->username() : std::nullopt);
    }
    return names;
}

bool ReviewState::credentialStoreAvailable() const
{
    return ConfigService::credentialStoreAvailable();
}

std::optional<QString> ReviewState::credentialStoreNotice() const
{
    if (m_accounts.isEmpty() || credentialStoreAvailable())
        return std::nullopt;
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
    QPointer self(this);
    const QString id = AccountConfig::newId();
    const std::optional<QString> instance =
        provider == ProviderType::gitlab ? baseUrl : std::nullopt;
    const AccountConfig provisional(id, QString(), provider, token, instance);
    std::shared_ptr<ProviderService> service = m_options.providerFactory(provisional, std::nullopt);
    QString username;
    try {
        username = co_await service->getUsername();
    } catch (const std::exception &error) {
        service->dispose();
        throw ServiceError(QStringLiteral("Auth fehlgeschlagen: ") + failureText(error));
    }
    if (!self || m_disposed) {
        service->dispose();
        co_return;
    }

    const QString shownAlias = alias && !alias->isEmpty() ? *alias : QStringLiteral("@") + username;
    const AccountConfig account(id, shownAlias, provider, token, instance);
    const std::optional<QString> previousActive = m_activeAccountId;
    installRuntime(account, service, username);
    m_accounts.append(account);
    if (!m_activeAccountId)
        m_activeAccountId = id;

    try {
        co_await ConfigService::saveAccounts(m_accounts, m_activeAccountId);
    } catch (const std::exception &error) {
        if (self) {
            // Not stored means not added: a retry must not leave a twin behind.
            m_runtimes.erase(id);
            removeById(m_accounts, id);
            if (m_activeAccountId == id)
                m_activeAccountId = previousActive;
            Q_EMIT changed();
        }
        if (const auto *serviceError = dynamic_cast<const ServiceError *>(&error))
            throw ServiceError(serviceError->message());
        throw ServiceError(QString::fromStdString(error.what()));
    }
    AccountRuntime *rt = self ? runtime(id) : nullptr;
    if (!rt)
        co_return;
    if (m_activeAccountId != previousActive)
        announceActiveInbox();
    else
        Q_EMIT changed();
    rt->startPolling();
    co_await refreshAccount(id);
}

QCoro::Task<void> ReviewState::removeAccount(QString id)
{
    if (auto it = m_runtimes.find(id); it != m_runtimes.end()) {
        it->second->dispose();
        m_runtimes.erase(it);
    }
    removeById(m_accounts, id);
    if (m_activeAccountId == id) {
        m_activeAccountId =
            m_accounts.isEmpty() ? std::nullopt : std::optional(m_accounts.first().id());
        announceActiveInbox();
    } else {
        Q_EMIT changed();
    }
    co_await saveAccountsInBackground();
}

void ReviewState::switchAccount(const QString &id)
{
    if (!runtime(id))
        return;
    m_activeAccountId = id;
    startDetached(saveAccountsInBackground());
    announceActiveInbox();
}

QCoro::Task<void> ReviewState::saveAccountsInBackground()
{
    try {
        co_await ConfigService::saveAccounts(m_accounts, m_activeAccountId);
    } catch (const std::exception &) {
        // The choice holds for this run; the next successful save stores it.
    }
}

void ReviewState::replaceAccount(const AccountConfig &account)
{
    for (AccountConfig &existing : m_accounts)
        if (existing.id() == account.id())
            existing = account;
    if (AccountRuntime *rt = runtime(account.id()))
        rt->setConfig(account);
}

QCoro::Task<void> ReviewState::setProjectConfig(std::optional<qint64> number,
                                                std::optional<QString> owner)
{
    QPointer self(this);
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        co_return;
    const QString id = rt->config().id();
    // Confirming the board that is set keeps its status filter (and its options until
    // they are read again); another board starts without both.
    const AccountConfig &current = rt->config();
    const bool sameBoard = current.projectNumber() == number && current.orgLogin() == owner;
    AccountConfig updated = current.withProjectConfig(owner, number);
    if (sameBoard)
        updated = updated.withBoardFilter(current.boardStatusFilter());
    replaceAccount(updated);
    co_await saveAccountsInBackground();
    if (!self)
        co_return;
    Q_EMIT changed();
    rt = runtime(id);
    if (number && rt)
        co_await rt->loadStatusOptions(*number, owner);
    if (self)
        co_await refreshAccount(id);
}

QCoro::Task<void> ReviewState::setBoardStatusFilter(std::optional<QString> status)
{
    QPointer self(this);
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        co_return;
    const QString id = rt->config().id();
    replaceAccount(rt->config().withBoardFilter(status));
    co_await saveAccountsInBackground();
    if (!self)
        co_return;
    Q_EMIT changed();
    co_await refreshAccount(id);
}

// ---- List settings -----------------------------------------------------------------

void ReviewState::setSearchQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_searchQuery)
        return;
    m_searchQuery = trimmed;
    Q_EMIT inboxChanged();
    Q_EMIT changed();
}

void ReviewState::setSort(PrSortField field, bool descending)
{
    if (field == m_sortField && descending == m_sortDescending)
        return;
    m_sortField = field;
    m_sortDescending = descending;
    Q_EMIT inboxChanged();
    Q_EMIT changed();
}

void ReviewState::toggleHideApproved()
{
    if (AccountRuntime *rt = activeRuntime())
        rt->toggleHideApproved();
}

void ReviewState::openInBrowser(const QString &url)
{
    // Addresses come from the hosts' answers: only web pages are opened.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (m_options.urlOpener)
        m_options.urlOpener(parsed);
}

// ---- Selection ---------------------------------------------------------------------

QCoro::Task<void> ReviewState::selectPr(std::optional<GitHubPullRequest> request)
{
    return m_selection.select(std::move(request), m_activeAccountId);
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
    const std::optional<GitHubPullRequest> &selected = m_selection.selectedPr();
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
