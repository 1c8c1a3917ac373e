#include "state/review_state.h"

#include "models/service_error.h"
#include "services/config_service.h"
#include "state/account_runtime.h"
#include "state/friendly_error.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <vector>

namespace quillbay {

namespace {

const QString noActiveAccount = QStringLiteral("Kein aktiver Account");
// CI requests of one account: this many heads asked again per poll, this many at a time.
constexpr qsizetype ciBudgetPerPoll = 50;
constexpr int ciConcurrency = 4;
constexpr std::chrono::milliseconds frameInterval{16};

QString failureText(const std::exception &error)
{
    if (const auto *serviceError = dynamic_cast<const ServiceError *>(&error))
        return serviceError->text();
    return QStringLiteral("Exception: ") + QString::fromStdString(error.what());
}

bool hasSha(const std::optional<QString> &sha)
{
    return sha && !sha->isEmpty();
}

// The fresh record of a request with the commits of the one it replaces: the files on
// screen were loaded for those, and comments must land on the diff that is shown.
GitHubPullRequest withCommitsOf(const GitHubPullRequest &fresh, const GitHubPullRequest &shown)
{
    return GitHubPullRequest(fresh.number(), fresh.title(), fresh.repo(), fresh.author(),
                             fresh.createdAt(), fresh.updatedAt(), fresh.url(), fresh.labels(),
                             fresh.isDraft(), fresh.approvalCount(), fresh.approvedBy(),
                             fresh.fromBoard(), fresh.provider(), shown.headSha(), shown.baseSha(),
                             shown.startSha());
}

bool isFinal(CiState state)
{
    return state == CiState::success || state == CiState::failure || state == CiState::cancelled;
}

QCoro::Task<QList<ProjectBoardItem>> boardItemsOf(std::shared_ptr<ProviderService> service,
                                                  AccountConfig account)
{
    if (!account.projectNumber())
        co_return {};
    try {
        co_return co_await service->getProjectItems(*account.projectNumber(), account.orgLogin());
    } catch (const std::exception &) {
        co_return {};
    }
}

// nullopt when the board column could not be read.
QCoro::Task<std::optional<QList<GitHubPullRequest>>>
boardRequestsOf(std::shared_ptr<ProviderService> service, AccountConfig account)
{
    if (!account.projectNumber() || !account.boardStatusFilter())
        co_return QList<GitHubPullRequest>();
    try {
        co_return co_await service->getProjectBoardPRs(*account.projectNumber(),
                                                       account.orgLogin(),
                                                       *account.boardStatusFilter());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

void removeById(QList<AccountConfig> &accounts, const QString &id)
{
    accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                  [&](const AccountConfig &account) { return account.id() == id; }),
                   accounts.end());
}

QList<GitHubPullRequest> mergeBoardRequests(QList<GitHubPullRequest> pending,
                                            const QList<GitHubPullRequest> &board)
{
    if (board.isEmpty())
        return pending;
    QSet<QString> keys;
    for (const GitHubPullRequest &request : pending)
        keys.insert(request.key());
    for (const GitHubPullRequest &request : board)
        if (!keys.contains(request.key())) {
            keys.insert(request.key());
            pending.append(request);
        }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const GitHubPullRequest &a, const GitHubPullRequest &b) {
                         return a.createdAt() < b.createdAt();
                     });
    return pending;
}

} // namespace

struct ReviewState::RefreshAnswer
{
    QList<GitHubPullRequest> pending;
    QList<GitHubIssue> issues;
    QList<ProjectBoardItem> boardItems;
    // nullopt when the board column could not be read.
    std::optional<QList<GitHubPullRequest>> boardRequests;
};

ReviewState::ReviewState(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    Q_ASSERT(m_options.providerFactory);
    m_notifyTimer.setSingleShot(true);
    m_notifyTimer.setInterval(frameInterval);
    connect(&m_notifyTimer, &QTimer::timeout, this, [this] {
        Q_EMIT ciStatusesChanged();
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
    m_accounts = accounts;
    // A stored id that names no account counts as absent.
    const bool activeKnown = activeId && std::any_of(accounts.begin(), accounts.end(),
                                                     [&](const AccountConfig &account) {
                                                         return account.id() == *activeId;
                                                     });
    m_activeAccountId = activeKnown ? activeId
                                    : (accounts.isEmpty() ? std::nullopt
                                                          : std::optional(accounts.first().id()));
    m_initializing = false;
    Q_EMIT changed();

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
    QPointer self(this);
    std::optional<QString> primedLogin;
    if (account.provider() == ProviderType::github && account.alias().startsWith(QLatin1Char('@'))
        && account.alias().size() > 1)
        primedLogin = account.alias().mid(1);
    const QString id = account.id();
    installRuntime(account, m_options.providerFactory(account, primedLogin), std::nullopt);
    std::shared_ptr<ProviderService> service = runtime(id)->service;
    // Polling does not wait for the first answers: a host that hangs on one of them must
    // still be asked again.
    startPolling(id);

    QCoro::Task<void> username = lookUpUsername(id, service);
    std::optional<QCoro::Task<void>> options;
    if (account.provider() == ProviderType::github && account.projectNumber())
        options.emplace(loadStatusOptions(id, service, *account.projectNumber(), account.orgLogin()));
    QCoro::Task<void> refresh = refreshAccount(id);
    co_await username;
    if (options)
        co_await *options;
    co_await refresh;
    if (!self || m_disposed || !runtime(id))
        co_return;
    if (primedLogin)
        startDetached(verifyPrimedLogin(id, *primedLogin));
}

QCoro::Task<void> ReviewState::lookUpUsername(QString id, std::shared_ptr<ProviderService> service)
{
    QPointer self(this);
    std::optional<QString> login;
    std::optional<QString> failure;
    try {
        login = co_await service->getUsername();
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    AccountRuntime *rt = runtime(id);
    if (!rt || rt->service != service)
        co_return;
    if (login)
        rt->username = login;
    else
        rt->error = friendlyRefreshError(*failure);
    Q_EMIT changed();
}

QCoro::Task<void> ReviewState::loadStatusOptions(QString id,
                                                 std::shared_ptr<ProviderService> service,
                                                 qint64 number, std::optional<QString> owner)
{
    QPointer self(this);
    QStringList options;
    try {
        options = co_await service->getProjectStatusOptions(number, owner);
    } catch (const std::exception &) {
        options.clear();
    }
    if (!self)
        co_return;
    AccountRuntime *rt = runtime(id);
    // An answer for a board that was changed meanwhile is not this board's.
    if (!rt || rt->config.projectNumber() != number || rt->config.orgLogin() != owner)
        co_return;
    rt->boardStatusOptions = options;
    Q_EMIT changed();
}

QCoro::Task<void> ReviewState::verifyPrimedLogin(QString id, QString primedLogin)
{
    QPointer self(this);
    AccountRuntime *rt = runtime(id);
    if (!rt)
        co_return;
    // A fresh client without the primed login asks the host who the token belongs to.
    std::shared_ptr<ProviderService> checker = m_options.providerFactory(rt->config,
                                                                         std::nullopt);
    std::optional<QString> login;
    try {
        login = co_await checker->getUsername();
    } catch (const std::exception &) {
        // The refresh shows what is wrong with the token.
    }
    checker->dispose();
    if (!self || m_disposed || !login || *login == primedLogin)
        co_return;
    rt = runtime(id);
    if (!rt)
        co_return;
    std::shared_ptr<ProviderService> old = rt->service;
    rt->service = m_options.providerFactory(rt->config, login);
    rt->username = login;
    old->dispose();
    Q_EMIT changed();
    co_await refreshAccount(id);
}

void ReviewState::installRuntime(AccountConfig account, std::shared_ptr<ProviderService> service,
                                 std::optional<QString> username)
{
    auto rt = std::make_unique<AccountRuntime>(account, std::move(service));
    rt->username = std::move(username);
    m_runtimes[account.id()] = std::move(rt);
}

void ReviewState::startPolling(const QString &id)
{
    AccountRuntime *rt = runtime(id);
    if (!rt)
        return;
    rt->pollTimer = std::make_unique<QTimer>();
    rt->pollTimer->setInterval(m_options.pollInterval);
    connect(rt->pollTimer.get(), &QTimer::timeout, this, [this, id] { pollTick(id); });
    rt->pollTimer->start();
}

void ReviewState::pollTick(const QString &id)
{
    // A tick while the account's refresh still runs would supersede it, and with a host
    // slower than the interval no answer would ever be stored.
    AccountRuntime *rt = runtime(id);
    if (!rt || rt->loading)
        return;
    startDetached(refreshAccount(id));
}

// ---- Refresh -----------------------------------------------------------------------

QCoro::Task<void> ReviewState::refreshAccount(QString id)
{
    QPointer self(this);
    AccountRuntime *rt = runtime(id);
    if (!rt || m_disposed)
        co_return;
    const quint64 generation = ++rt->refreshGeneration;
    rt->loading = true;
    rt->error.reset();
    notifyIfActive(id);

    std::shared_ptr<ProviderService> service = rt->service;
    const AccountConfig account = rt->config;
    // Eager tasks: all four requests are under way before the first is awaited.
    QCoro::Task<QList<GitHubPullRequest>> pendingTask = service->getPendingReviews();
    QCoro::Task<QList<GitHubIssue>> issuesTask = service->getAssignedIssues();
    QCoro::Task<QList<ProjectBoardItem>> itemsTask = boardItemsOf(service, account);
    QCoro::Task<std::optional<QList<GitHubPullRequest>>> boardTask = boardRequestsOf(service, account);

    RefreshAnswer answer;
    std::optional<QString> failure;
    try {
        answer.pending = co_await pendingTask;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    try {
        answer.issues = co_await issuesTask;
    } catch (const std::exception &error) {
        if (!failure)
            failure = failureText(error);
    }
    answer.boardItems = co_await itemsTask;
    answer.boardRequests = co_await boardTask;

    if (!self || m_disposed)
        co_return;
    rt = runtime(id);
    // A refresh started later owns the lists and the loading flag.
    if (!rt || rt->refreshGeneration != generation)
        co_return;
    const QStringList listNotes = service->takeListNotes();
    if (failure)
        rt->error = friendlyRefreshError(*failure);
    else
        applyRefresh(*rt, std::move(answer));
    if (!failure && !listNotes.isEmpty())
        rt->error = listNotes.join(QLatin1Char(' '));
    rt->loading = false;
    notifyIfActive(id);
}

void ReviewState::applyRefresh(AccountRuntime &rt, RefreshAnswer answer)
{
    const QString id = rt.config.id();
    rt.assignedIssues = answer.issues;
    rt.projectItems = answer.boardItems;

    // An unreadable board column keeps the previous board requests: otherwise each of
    // them would count as completed and come back with the next poll.
    QList<GitHubPullRequest> board;
    if (answer.boardRequests) {
        board = *answer.boardRequests;
    } else {
        for (const GitHubPullRequest &request : rt.pendingReviews)
            if (request.fromBoard())
                board.append(request);
    }
    const QList<GitHubPullRequest> merged = mergeBoardRequests(answer.pending, board);

    QSet<QString> keys;
    for (const GitHubPullRequest &request : merged)
        keys.insert(request.key());
    if (!rt.knownPrKeys.isEmpty())
        for (const QString &key : rt.knownPrKeys)
            if (!keys.contains(key))
                ++rt.completedCount;
    rt.knownPrKeys = keys;
    rt.pendingReviews = merged;
    rt.lastRefresh = QDateTime::currentDateTime();

    // Statuses of heads that left the list are never shown again.
    QSet<QString> listedHeads;
    for (const GitHubPullRequest &request : merged)
        listedHeads.insert(request.ciKey());
    for (auto it = rt.ciStatuses.begin(); it != rt.ciStatuses.end();)
        it = listedHeads.contains(it.key()) ? std::next(it) : rt.ciStatuses.erase(it);

    startDetached(fetchCiStatuses(id, merged));
    followSelection(id, merged);
}

void ReviewState::followSelection(const QString &accountId, const QList<GitHubPullRequest> &merged)
{
    if (!m_selectedPr || m_selectionAccountId != accountId)
        return;
    for (const GitHubPullRequest &request : merged)
        if (request.repo() == m_selectedPr->repo() && request.number() == m_selectedPr->number()) {
            const GitHubPullRequest followed = withCommitsOf(request, *m_selectedPr);
            if (followed == *m_selectedPr)
                return;
            m_selectedPr = followed;
            Q_EMIT selectionChanged();
            return;
        }
}

QCoro::Task<void> ReviewState::fetchCiStatuses(QString id, QList<GitHubPullRequest> requests)
{
    QPointer self(this);
    AccountRuntime *rt = runtime(id);
    if (!rt || rt->ciFetching)
        co_return;
    // Final states never change for a commit. Every head is asked once; the heads whose
    // status may still change are asked again in turn, at most ciBudgetPerPoll per poll.
    QList<GitHubPullRequest> unasked;
    QList<GitHubPullRequest> again;
    for (const GitHubPullRequest &request : requests) {
        if (!hasSha(request.headSha()) || rt->ciInFlight.contains(request.ciKey()))
            continue;
        const auto known = rt->ciStatuses.constFind(request.ciKey());
        if (known == rt->ciStatuses.constEnd())
            unasked.append(request);
        else if (!isFinal(known->state()))
            again.append(request);
    }
    if (!again.isEmpty()) {
        const qsizetype offset = rt->ciRotation % again.size();
        std::rotate(again.begin(), again.begin() + offset, again.end());
    }
    if (again.size() > ciBudgetPerPoll)
        again.erase(again.begin() + ciBudgetPerPoll, again.end());
    rt->ciRotation += again.size();
    auto queue = std::make_shared<QList<GitHubPullRequest>>(unasked + again);
    if (queue->isEmpty())
        co_return;

    rt->ciFetching = true;
    std::vector<QCoro::Task<void>> lanes;
    for (int lane = 0; lane < ciConcurrency; ++lane)
        lanes.push_back(fetchCiQueue(id, queue));
    for (QCoro::Task<void> &lane : lanes)
        co_await lane;
    if (!self || m_disposed)
        co_return;
    if (AccountRuntime *current = runtime(id))
        current->ciFetching = false;
}

QCoro::Task<void> ReviewState::fetchCiQueue(QString id,
                                            std::shared_ptr<QList<GitHubPullRequest>> queue)
{
    QPointer self(this);
    while (!queue->isEmpty()) {
        const GitHubPullRequest request = queue->takeFirst();
        AccountRuntime *rt = runtime(id);
        if (!self || m_disposed || !rt)
            co_return;
        const QString key = request.ciKey();
        rt->ciInFlight.insert(key);
        std::shared_ptr<ProviderService> service = rt->service;
        std::optional<CiStatus> status;
        try {
            status = co_await service->getCiStatus(request.repo(), request.number(),
                                                   *request.headSha());
        } catch (const std::exception &) {
        }
        if (!self || m_disposed)
            co_return;
        rt = runtime(id);
        if (!rt)
            co_return;
        rt->ciInFlight.remove(key);
        // A head that left the list meanwhile is not kept; an unchanged status tells no one.
        const auto known = rt->ciStatuses.constFind(key);
        if (status && rt->knownPrKeys.contains(request.key()) &&
            (known == rt->ciStatuses.constEnd() || *known != *status)) {
            rt->ciStatuses.insert(key, *status);
            notifySoonIfActive(id);
        }
    }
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

void ReviewState::notifyIfActive(const QString &id)
{
    if (m_activeAccountId == id)
        Q_EMIT changed();
}

void ReviewState::notifySoonIfActive(const QString &id)
{
    if (m_activeAccountId == id && !m_notifyTimer.isActive())
        m_notifyTimer.start();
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
    return rt ? rt->service : nullptr;
}

std::shared_ptr<ProviderService> ReviewState::serviceForAccount(const QString &id) const
{
    AccountRuntime *rt = runtime(id);
    return rt ? rt->service : nullptr;
}

QHash<QString, std::optional<QString>> ReviewState::accountUsernames() const
{
    QHash<QString, std::optional<QString>> names;
    for (const AccountConfig &account : m_accounts) {
        AccountRuntime *rt = runtime(account.id());
        names.insert(account.id(), rt ? rt->username : std::nullopt);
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
    return QStringLiteral("🔒 Schlüsselbund nicht verfügbar – Tokens gelten nur bis zum Beenden.");
}

bool ReviewState::isLoading() const
{
    if (m_initializing)
        return true;
    AccountRuntime *rt = activeRuntime();
    return rt && rt->loading;
}

std::optional<QString> ReviewState::error() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->error : std::nullopt;
}

std::optional<QDateTime> ReviewState::lastRefresh() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->lastRefresh : std::nullopt;
}

QList<GitHubPullRequest> ReviewState::pendingReviews() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->pendingReviews : QList<GitHubPullRequest>();
}

QList<GitHubPullRequest> ReviewState::filteredReviews() const
{
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        return {};
    return inbox::filterAndSort(rt->pendingReviews, rt->hideApproved, m_searchQuery, m_sortField,
                                m_sortDescending);
}

QList<GitHubIssue> ReviewState::assignedIssues() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->assignedIssues : QList<GitHubIssue>();
}

QList<ProjectBoardItem> ReviewState::projectItems() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->projectItems : QList<ProjectBoardItem>();
}

QStringList ReviewState::boardStatusOptions() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->boardStatusOptions : QStringList();
}

bool ReviewState::hideApproved() const
{
    AccountRuntime *rt = activeRuntime();
    return rt && rt->hideApproved;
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

std::optional<CiStatus> ReviewState::ciStatusFor(const GitHubPullRequest &request) const
{
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        return std::nullopt;
    const auto it = rt->ciStatuses.constFind(request.ciKey());
    if (it == rt->ciStatuses.constEnd())
        return std::nullopt;
    return *it;
}

qint64 ReviewState::pendingCount() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->pendingReviews.size() : 0;
}

qint64 ReviewState::approvedCount() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->approvedCount() : 0;
}

qint64 ReviewState::needsFirstReviewCount() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->needsFirstReviewCount() : 0;
}

qint64 ReviewState::urgentCount() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? inbox::urgentCount(rt->pendingReviews, QDateTime::currentDateTimeUtc()) : 0;
}

qint64 ReviewState::issueCount() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->assignedIssues.size() : 0;
}

qint64 ReviewState::boardOnlyCount() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? inbox::boardOnlyCount(rt->pendingReviews) : 0;
}

qint64 ReviewState::directCount() const
{
    return pendingCount() - boardOnlyCount();
}

qint64 ReviewState::completedThisSession() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? rt->completedCount : 0;
}

QList<QPair<QString, qint64>> ReviewState::actionableByRepo() const
{
    AccountRuntime *rt = activeRuntime();
    return rt ? inbox::actionableByRepo(rt->pendingReviews) : QList<QPair<QString, qint64>>();
}

std::array<qint64, 4> ReviewState::actionableAgeBuckets() const
{
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        return {0, 0, 0, 0};
    return inbox::actionableAgeBuckets(rt->pendingReviews, QDateTime::currentDateTimeUtc());
}

std::chrono::minutes ReviewState::avgActionableAge() const
{
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        return std::chrono::minutes(0);
    return std::chrono::minutes(
        inbox::averageActionableAgeMinutes(rt->pendingReviews, QDateTime::currentDateTimeUtc()));
}

qint64 ReviewState::viewedFileCount() const
{
    return std::count(m_viewedFiles.begin(), m_viewedFiles.end(), true);
}

// ---- Account commands --------------------------------------------------------------

QCoro::Task<void> ReviewState::addAccount(ProviderType provider, QString token,
                                          std::optional<QString> alias,
                                          std::optional<QString> baseUrl)
{
    QPointer self(this);
    const QString id = AccountConfig::newId();
    const std::optional<QString> instance = provider == ProviderType::gitlab ? baseUrl
                                                                              : std::nullopt;
    const AccountConfig provisional(id, QString(), provider, token, instance);
    std::shared_ptr<ProviderService> service = m_options.providerFactory(provisional,
                                                                         std::nullopt);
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

    const QString shownAlias = alias && !alias->isEmpty() ? *alias
                                                          : QStringLiteral("@") + username;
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
    if (!self || !runtime(id))
        co_return;
    Q_EMIT changed();
    startPolling(id);
    co_await refreshAccount(id);
}

QCoro::Task<void> ReviewState::removeAccount(QString id)
{
    if (auto it = m_runtimes.find(id); it != m_runtimes.end()) {
        it->second->dispose();
        m_runtimes.erase(it);
    }
    removeById(m_accounts, id);
    if (m_activeAccountId == id)
        m_activeAccountId = m_accounts.isEmpty() ? std::nullopt
                                                 : std::optional(m_accounts.first().id());
    Q_EMIT changed();
    co_await saveAccountsInBackground();
}

void ReviewState::switchAccount(const QString &id)
{
    if (!runtime(id))
        return;
    m_activeAccountId = id;
    startDetached(saveAccountsInBackground());
    Q_EMIT changed();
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
        rt->config = account;
}

QCoro::Task<void> ReviewState::setProjectConfig(std::optional<qint64> number,
                                                std::optional<QString> owner)
{
    QPointer self(this);
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        co_return;
    const QString id = rt->config.id();
    // Confirming the board that is set keeps its status filter (and its options until
    // they are read again); another board starts without both.
    const bool sameBoard = rt->config.projectNumber() == number && rt->config.orgLogin() == owner;
    AccountConfig updated = rt->config.withProjectConfig(owner, number);
    if (sameBoard)
        updated = updated.withBoardFilter(rt->config.boardStatusFilter());
    else
        rt->boardStatusOptions.clear();
    replaceAccount(updated);
    co_await saveAccountsInBackground();
    if (!self)
        co_return;
    Q_EMIT changed();
    rt = runtime(id);
    if (number && rt)
        co_await loadStatusOptions(id, rt->service, *number, owner);
    if (self)
        co_await refreshAccount(id);
}

QCoro::Task<void> ReviewState::setBoardStatusFilter(std::optional<QString> status)
{
    QPointer self(this);
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        co_return;
    const QString id = rt->config.id();
    replaceAccount(rt->config.withBoardFilter(status));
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
    Q_EMIT changed();
}

void ReviewState::setSort(PrSortField field, bool descending)
{
    m_sortField = field;
    m_sortDescending = descending;
    Q_EMIT changed();
}

void ReviewState::toggleHideApproved()
{
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        return;
    rt->hideApproved = !rt->hideApproved;
    Q_EMIT changed();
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

QString ReviewState::selectionKey() const
{
    if (!m_selectedPr)
        return {};
    return m_selectionAccountId.value_or(QString()) + QLatin1Char('|') + m_selectedPr->key();
}

std::shared_ptr<ProviderService> ReviewState::selectionService() const
{
    return m_selectionAccountId ? serviceForAccount(*m_selectionAccountId) : nullptr;
}

QCoro::Task<void> ReviewState::selectPr(std::optional<GitHubPullRequest> request)
{
    QPointer self(this);
    if (request && m_selectedPr && request->url() == m_selectedPr->url())
        co_return;
    const quint64 serial = ++m_selectionSerial;
    m_selectedPr = request;
    m_selectionAccountId = request ? m_activeAccountId : std::nullopt;
    m_prFiles.clear();
    m_viewedFiles.clear();
    m_diffError.reset();
    m_loadingFiles = false;
    Q_EMIT selectionChanged();
    Q_EMIT selectionFilesChanged();
    Q_EMIT viewedFilesChanged();
    Q_EMIT changed();
    if (!request)
        co_return;

    m_loadingFiles = true;
    Q_EMIT selectionFilesChanged();
    Q_EMIT changed();
    const auto stillSelected = [&] { return self && m_selectionSerial == serial; };
    std::shared_ptr<ProviderService> service = selectionService();
    try {
        if (!service)
            throw ServiceError(noActiveAccount);
        QList<PrFile> files = co_await service->getPrFiles(request->repo(), request->number());
        if (!stillSelected())
            co_return;
        m_prFiles = files;
        if (!hasSha(request->headSha())) {
            const std::optional<QString> sha = co_await service->resolveHeadSha(request->repo(),
                                                                               request->number());
            if (!stillSelected())
                co_return;
            if (hasSha(sha)) {
                m_selectedPr = m_selectedPr->withHeadSha(sha);
                Q_EMIT selectionChanged();
            }
        }
        startDetached(loadViewedMarks(serial, service, *m_selectedPr));
    } catch (const std::exception &error) {
        if (!stillSelected())
            co_return;
        m_diffError = QStringLiteral("Diff konnte nicht geladen werden: ") + failureText(error);
    }
    if (!stillSelected())
        co_return;
    m_loadingFiles = false;
    Q_EMIT selectionFilesChanged();
    Q_EMIT changed();
}

QCoro::Task<void> ReviewState::loadViewedMarks(quint64 selection,
                                               std::shared_ptr<ProviderService> service,
                                               GitHubPullRequest request)
{
    QPointer self(this);
    QHash<QString, bool> marks;
    try {
        marks = co_await service->getFileViewedStates(request.repo(), request.number());
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || m_selectionSerial != selection)
        co_return;
    if (marks == m_viewedFiles)
        co_return;
    m_viewedFiles = marks;
    Q_EMIT viewedFilesChanged();
    Q_EMIT changed();
}

void ReviewState::toggleFileViewed(const QString &path)
{
    std::shared_ptr<ProviderService> service = selectionService();
    if (!m_selectedPr || !service)
        return;
    const bool viewed = !isFileViewed(path);
    m_viewedFiles.insert(path, viewed);
    Q_EMIT viewedFilesChanged();
    Q_EMIT changed();
    startDetached(tellViewed(service, m_selectedPr->repo(), m_selectedPr->number(), path, viewed));
}

QCoro::Task<void> ReviewState::tellViewed(std::shared_ptr<ProviderService> service, QString repo,
                                          qint64 number, QString path, bool viewed)
{
    try {
        co_await service->markFileViewed(repo, number, path, viewed);
    } catch (const std::exception &) {
        // The local mark stays; the host hears of it on the next toggle.
    }
}

QCoro::Task<std::optional<QString>> ReviewState::getFileContent(QString path)
{
    std::shared_ptr<ProviderService> service = selectionService();
    if (!m_selectedPr || !hasSha(m_selectedPr->headSha()) || !service)
        co_return std::nullopt;
    const GitHubPullRequest request = *m_selectedPr;
    try {
        co_return co_await service->getFileContent(request.repo(), path, *request.headSha());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ReviewState::submitReview(QString body, ReviewEvent event)
{
    QPointer self(this);
    if (!m_selectedPr)
        co_return;
    const GitHubPullRequest request = *m_selectedPr;
    const std::optional<QString> accountId = m_selectionAccountId;
    std::shared_ptr<ProviderService> service = selectionService();
    m_submitting = true;
    m_submitError.reset();
    Q_EMIT submittingChanged();
    Q_EMIT changed();
    try {
        if (!service)
            throw ServiceError(noActiveAccount);
        co_await service->submitReview(request.repo(), request.number(), body, event);
    } catch (const std::exception &error) {
        if (self)
            m_submitError = QStringLiteral("Einreichen fehlgeschlagen: ") + failureText(error);
    }
    if (!self)
        co_return;
    m_submitting = false;
    Q_EMIT submittingChanged();
    Q_EMIT changed();
    // The reviewed request leaves that account's pending list and counts as completed.
    if (!m_submitError && accountId)
        startDetached(refreshAccount(*accountId));
}

QCoro::Task<bool> ReviewState::submitLineComment(LineComment comment)
{
    QPointer self(this);
    if (!m_selectedPr)
        co_return false;
    const GitHubPullRequest request = *m_selectedPr;
    std::shared_ptr<ProviderService> service = selectionService();
    if (!service) {
        m_commentError = QStringLiteral("Kommentar fehlgeschlagen: Exception: ") + noActiveAccount;
        Q_EMIT submittingChanged();
        Q_EMIT changed();
        co_return false;
    }
    if (!hasSha(request.headSha())) {
        m_commentError = QStringLiteral("Kein Commit-SHA verfügbar — PR neu laden");
        Q_EMIT submittingChanged();
        Q_EMIT changed();
        co_return false;
    }
    m_commentError.reset();
    Q_EMIT submittingChanged();
    Q_EMIT changed();
    try {
        co_await service->submitLineComment(request.repo(), request.number(), comment,
                                            *request.headSha(), request.baseSha(),
                                            request.startSha());
    } catch (const std::exception &error) {
        if (self) {
            m_commentError = QStringLiteral("Kommentar fehlgeschlagen: ") + failureText(error);
            Q_EMIT submittingChanged();
            Q_EMIT changed();
        }
        co_return false;
    }
    if (self)
        Q_EMIT changed();
    co_return true;
}

} // namespace quillbay
