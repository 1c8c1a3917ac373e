/*
 * Runs one account against its host: it looks up the login, polls for the inbox and fetches the CI
 * statuses of the listed heads. connectToHost() starts the first round, timer ticks call refresh()
 * unless one is running, and a successful refresh stores its answer in m_inbox and hands the list
 * to fetchCiStatuses(). Coroutines keep their own shared_ptr to the service and check a QPointer,
 * m_disposed or a generation number after waiting, since the runtime may be gone, stopped or ahead
 * of them.
 */
#include "state/account_runtime.h"

#include "models/commit_sha.h"
#include "services/start_detached.h"
#include "state/friendly_error.h"
#include "state/poll_pacing.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace quillbay {

namespace {

// CI requests of one account: this many heads asked again per poll, this many at a time.
constexpr qsizetype ciBudgetPerPoll = 50;
constexpr int ciConcurrency = 4;
constexpr std::chrono::milliseconds frameInterval{16};

bool isFinal(CiState state)
{
    return state == CiState::success || state == CiState::failure || state == CiState::cancelled;
}

// Takes its arguments by value, because the coroutine goes on after the caller's statement has
// ended. No board and a failed read both give an empty list, so a board error does not fail the
// refresh.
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
QCoro::Task<std::optional<QList<ReviewRequest>>>
boardRequestsOf(std::shared_ptr<ProviderService> service, AccountConfig account)
{
    // An empty list here is an answer: store() then drops requests kept from an earlier board.
    // Only nullopt makes it hold on to them.
    if (!account.projectNumber() || !account.boardStatusFilter())
        co_return QList<ReviewRequest>();
    try {
        co_return co_await service->getProjectBoardPRs(*account.projectNumber(), account.orgLogin(),
                                                       *account.boardStatusFilter());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

AccountRuntime::AccountRuntime(AccountConfig config, std::shared_ptr<ProviderService> service,
                               std::optional<QString> username, ProviderFactory providerFactory,
                               std::chrono::milliseconds pollInterval, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_service(std::move(service))
    , m_username(std::move(username))
    , m_providerFactory(std::move(providerFactory))
    , m_pollInterval(pollInterval)
    , m_currentInterval(pollInterval)
{
    m_ciNotifyTimer.setSingleShot(true);
    m_ciNotifyTimer.setInterval(frameInterval);
    // Hands over all keys gathered since the timer started and empties the set before the signal,
    // so changes made from then on form the next batch.
    connect(&m_ciNotifyTimer, &QTimer::timeout, this, [this] {
        const QSet<QString> keys = std::exchange(m_changedCiKeys, {});
        Q_EMIT ciStatusesChanged(keys);
    });
}

AccountRuntime::~AccountRuntime()
{
    dispose();
}

void AccountRuntime::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_pollTimer.reset();
    m_ciNotifyTimer.stop();
    if (m_service)
        m_service->dispose();
}

void AccountRuntime::setConfig(AccountConfig config)
{
    // Compared before the config is overwritten. Status options belong to one board, so a new
    // filter alone keeps them and another board clears them.
    const bool sameBoard = config.projectNumber() == m_config.projectNumber() &&
                           config.orgLogin() == m_config.orgLogin();
    m_config = std::move(config);
    if (!sameBoard && m_inbox.setBoardStatusOptions({}))
        Q_EMIT changed();
}

void AccountRuntime::toggleHideApproved()
{
    m_inbox.toggleHideApproved();
    Q_EMIT listsChanged();
}

void AccountRuntime::toggleDirectOnly()
{
    m_inbox.toggleDirectOnly();
    Q_EMIT listsChanged();
}

void AccountRuntime::setError(std::optional<QString> error)
{
    if (m_inbox.setError(std::move(error)))
        Q_EMIT changed();
}

// ---- Connecting --------------------------------------------------------------------

QCoro::Task<void> AccountRuntime::connectToHost(std::optional<QString> primedLogin)
{
    QPointer self(this);
    // The tasks are all started before the first await, so login, options and lists load side by
    // side.
    QCoro::Task<void> username = lookUpUsername(m_service);
    std::optional<QCoro::Task<void>> options;
    if (m_config.provider() == ProviderType::github && m_config.projectNumber())
        options.emplace(loadStatusOptions(*m_config.projectNumber(), m_config.orgLogin()));
    QCoro::Task<void> lists = refresh();
    co_await username;
    if (options)
        co_await *options;
    co_await lists;
    // The login taken from the alias is checked last and detached, so the first inbox does not
    // wait for it.
    if (self && !m_disposed && primedLogin)
        startDetached(verifyPrimedLogin(*primedLogin), this);
}

QCoro::Task<void> AccountRuntime::lookUpUsername(std::shared_ptr<ProviderService> service)
{
    QPointer self(this);
    std::optional<QString> login;
    std::optional<QString> failure;
    try {
        login = co_await service->getUsername();
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // verifyPrimedLogin() may have replaced the service meanwhile; the old one's answer no longer
    // counts.
    if (!self || m_service != service)
        co_return;
    if (login) {
        m_username = login;
        Q_EMIT usernameChanged();
    } else {
        setError(friendlyRefreshError(*failure));
    }
}

QCoro::Task<void> AccountRuntime::loadStatusOptions(qint64 number, std::optional<QString> owner)
{
    QPointer self(this);
    std::shared_ptr<ProviderService> service = m_service;
    QStringList options;
    try {
        options = co_await service->getProjectStatusOptions(number, owner);
    } catch (const std::exception &) {
        options.clear();
    }
    if (!self)
        co_return;
    noteBoardSupport();
    // An answer for a board that was changed meanwhile is not this board's.
    if (m_config.projectNumber() != number || m_config.orgLogin() != owner)
        co_return;
    if (m_inbox.setBoardStatusOptions(options))
        Q_EMIT changed();
}

QCoro::Task<void> AccountRuntime::verifyPrimedLogin(QString primedLogin)
{
    QPointer self(this);
    // A fresh client without the primed login asks the host who the token belongs to.
    std::shared_ptr<ProviderService> checker = m_providerFactory(m_config, std::nullopt);
    std::optional<QString> login;
    try {
        login = co_await checker->getUsername();
    } catch (const std::exception &) {
        // The refresh shows what is wrong with the token.
    }
    checker->dispose();
    if (!self || m_disposed || !login || *login == primedLogin)
        co_return;
    // The new service takes over before the old one is disposed. The refresh at the end raises the
    // generation, so a refresh still waiting on the old service stores nothing.
    std::shared_ptr<ProviderService> old = m_service;
    m_service = m_providerFactory(m_config, login);
    m_username = login;
    old->dispose();
    Q_EMIT usernameChanged();
    co_await refresh();
}

// ---- Polling and refreshing --------------------------------------------------------

void AccountRuntime::startPolling()
{
    if (m_disposed)
        return;
    // Replaces an earlier timer and uses the paced interval, which paceByQuota() may already have
    // changed.
    m_pollTimer = std::make_unique<QTimer>();
    m_pollTimer->setInterval(m_currentInterval);
    connect(m_pollTimer.get(), &QTimer::timeout, this, &AccountRuntime::pollTick);
    m_pollTimer->start();
}

void AccountRuntime::pollTick()
{
    // A tick while the account's refresh still runs would supersede it, and with a host
    // slower than the interval no answer would ever be stored.
    if (!m_inbox.isLoading())
        startDetached(refresh(), this);
}

QCoro::Task<void> AccountRuntime::refresh()
{
    QPointer self(this);
    if (m_disposed)
        co_return;
    // The latest refresh wins: when number 8 starts while 7 waits, 7 later finds 8 in the member
    // and returns without storing its answer or clearing the loading flag, leaving both to 8.
    const quint64 generation = ++m_refreshGeneration;
    const bool wasLoading = m_inbox.setLoading(true);
    // The last error stays until an attempt succeeds: a host that keeps failing must not
    // look like an empty inbox while the next attempt runs.
    if (!wasLoading)
        Q_EMIT refreshStateChanged();

    // Copies, so all four requests use the same service and settings even if these change during
    // the waits.
    std::shared_ptr<ProviderService> service = m_service;
    const AccountConfig account = m_config;
    // Eager tasks: all four requests are under way before the first is awaited.
    QCoro::Task<QList<ReviewRequest>> pendingTask = service->getPendingReviews();
    QCoro::Task<QList<AssignedIssue>> issuesTask = service->getAssignedIssues();
    QCoro::Task<QList<ProjectBoardItem>> itemsTask = boardItemsOf(service, account);
    QCoro::Task<std::optional<QList<ReviewRequest>>> boardTask = boardRequestsOf(service, account);

    InboxAnswer answer;
    std::optional<QString> failure;
    try {
        answer.pending = co_await pendingTask;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Awaited even when the first request failed; the first failure text is the one shown.
    try {
        answer.issues = co_await issuesTask;
    } catch (const std::exception &error) {
        if (!failure)
            failure = failureText(error);
    }
    answer.boardItems = co_await itemsTask;
    answer.boardRequests = co_await boardTask;

    // A refresh started later owns the lists and the loading flag.
    if (!self || m_disposed || m_refreshGeneration != generation)
        co_return;
    // Taken from the service this refresh used. Notes are shown in the error's place although the
    // lists were stored; a failure takes precedence over them.
    const QStringList listNotes = service->takeListNotes();
    bool listsDiffer = false;
    if (!failure) {
        listsDiffer = m_inbox.store(std::move(answer), QDateTime::currentDateTime());
        // Started after store(), because fetchCiQueue() keeps a status only for a listed request.
        // It also runs when the lists are unchanged, since statuses that are not final may have
        // moved on.
        startDetached(fetchCiStatuses(m_inbox.pendingReviews()), this);
    }
    m_inbox.setLoading(false);
    noteBoardSupport();
    const bool quotaShownChanged = paceByQuota();
    // Everything is stored before anyone hears of it.
    if (failure)
        setError(friendlyRefreshError(*failure));
    else if (!listNotes.isEmpty())
        setError(listNotes.join(QLatin1Char(' ')));
    else
        setError(std::nullopt);
    if (listsDiffer)
        Q_EMIT listsChanged();
    if (quotaShownChanged)
        Q_EMIT changed();
    Q_EMIT refreshStateChanged();
}

void AccountRuntime::noteBoardSupport()
{
    if (m_service->lacksProjectBoards() && m_inbox.markLacksProjectBoards())
        Q_EMIT changed();
}

bool AccountRuntime::paceByQuota()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<RateQuota> quota = pacing::scarcestQuota(m_service->quotas(), now);
    // The cost is measured only within one window of one resource: 4900 left before and 4860 now
    // gives 40 per poll. After a reset or a switch of resource the last measured cost stays in
    // use.
    if (quota && m_previousQuota && m_previousQuota->resource == quota->resource &&
        m_previousQuota->resetsAt == quota->resetsAt &&
        m_previousQuota->remaining > quota->remaining)
        m_costPerPoll = m_previousQuota->remaining - quota->remaining;
    m_previousQuota = quota;
    const bool shownChanged = m_inbox.setLowQuota(
        quota && quota->remainingShare() <= pacing::showAtShare ? quota : std::nullopt);
    const std::chrono::milliseconds interval =
        pacing::pollInterval(m_pollInterval, quota, m_costPerPoll, now);
    // Setting the interval of a running QTimer starts its countdown again, so it is touched only
    // on a real change.
    if (interval != m_currentInterval) {
        m_currentInterval = interval;
        if (m_pollTimer)
            m_pollTimer->setInterval(interval);
    }
    return shownChanged;
}

// ---- CI statuses -------------------------------------------------------------------

QCoro::Task<void> AccountRuntime::fetchCiStatuses(QList<ReviewRequest> requests)
{
    QPointer self(this);
    // One round at a time: heads that appear during it are picked up after a later refresh.
    if (m_ciFetching)
        co_return;
    // Final states never change for a commit. Every head is asked once; the heads whose
    // status may still change are asked again in turn, at most ciBudgetPerPoll per poll.
    QList<ReviewRequest> unasked;
    QList<ReviewRequest> again;
    for (const ReviewRequest &request : requests) {
        // Heads without a sha are left out, so fetchCiQueue() can dereference headSha().
        if (!hasSha(request.headSha()) || m_ciInFlight.contains(request.ciKey()))
            continue;
        const std::optional<CiStatus> known = m_inbox.ciStatusFor(request);
        if (!known)
            unasked.append(request);
        else if (!isFinal(known->state()))
            again.append(request);
    }
    if (!again.isEmpty()) {
        // With the same 120 open heads each time, the first poll takes 0 to 49 and the next 50 to
        // 99; then the offset 100 gives 100 to 119 and 0 to 29, so each head gets its turn.
        const qsizetype offset = m_ciRotation % again.size();
        std::rotate(again.begin(), again.begin() + offset, again.end());
    }
    if (again.size() > ciBudgetPerPoll)
        again.erase(again.begin() + ciBudgetPerPoll, again.end());
    m_ciRotation += again.size();
    // Heads not asked before go first and are not limited by the budget.
    auto queue = std::make_shared<QList<ReviewRequest>>(unasked + again);
    if (queue->isEmpty())
        co_return;

    m_ciFetching = true;
    // The lanes share one queue, so a slow answer holds up one lane while the others go on. No
    // lock is needed, as a lane yields only at co_await.
    std::vector<QCoro::Task<void>> lanes;
    for (int lane = 0; lane < ciConcurrency; ++lane)
        lanes.push_back(fetchCiQueue(queue));
    for (QCoro::Task<void> &lane : lanes)
        co_await lane;
    if (self)
        m_ciFetching = false;
}

QCoro::Task<void> AccountRuntime::fetchCiQueue(std::shared_ptr<QList<ReviewRequest>> queue)
{
    QPointer self(this);
    while (!queue->isEmpty()) {
        const ReviewRequest request = queue->takeFirst();
        if (!self || m_disposed)
            co_return;
        const QString key = request.ciKey();
        m_ciInFlight.insert(key);
        std::shared_ptr<ProviderService> service = m_service;
        std::optional<CiStatus> status;
        // On failure the status stays empty and nothing is stored: an unknown head counts as
        // unasked in the next round, a known one keeps its old status.
        try {
            status =
                co_await service->getCiStatus(request.repo(), request.number(), *request.headSha());
        } catch (const std::exception &) {
        }
        if (!self || m_disposed)
            co_return;
        m_ciInFlight.remove(key);
        // A head that left the list meanwhile is not kept; an unchanged status tells no one.
        if (status && m_inbox.lists(request.key()) && m_inbox.storeCiStatus(key, *status)) {
            m_changedCiKeys.insert(key);
            // A running timer is not restarted, so a steady flow of answers cannot put the signal
            // off.
            if (!m_ciNotifyTimer.isActive())
                m_ciNotifyTimer.start();
        }
    }
}

} // namespace quillbay
