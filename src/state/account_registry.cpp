/*
 * Keeps the account list, the active id and the map of runtimes in step, saves the list and
 * forwards its runtimes' signals with the runtime attached. At start, read() fills the list and
 * connectAll() then gives each account a runtime; add(), remove() and the settings methods change
 * both afterwards. Coroutines here can outlive the registry, so those that touch its members after
 * a co_await check a QPointer first, and they look runtimes up again by id because remove() may
 * have run meanwhile.
 */
#include "state/account_registry.h"

#include "models/service_error.h"
#include "services/config_service.h"
#include "services/start_detached.h"
#include "state/account_runtime.h"
#include "state/friendly_error.h"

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

AccountRegistry::AccountRegistry(ProviderFactory providerFactory,
                                 std::chrono::milliseconds pollInterval, QObject *parent)
    : QObject(parent)
    , m_providerFactory(std::move(providerFactory))
    , m_pollInterval(pollInterval)
{
    Q_ASSERT(m_providerFactory);
}

AccountRegistry::~AccountRegistry()
{
    dispose();
}

void AccountRegistry::dispose()
{
    if (m_disposed)
        return;
    // Set before the runtimes stop, so read() and refresh() give up when they find it. The
    // runtimes stay in the map, so pointers handed out earlier do not dangle after disposal.
    m_disposed = true;
    for (auto &[id, runtime] : m_runtimes)
        runtime->dispose();
}

// ---- Reading -----------------------------------------------------------------------

std::optional<AccountConfig> AccountRegistry::activeAccount() const
{
    if (m_accounts.isEmpty())
        return std::nullopt;
    if (m_activeAccountId)
        if (auto active = account(*m_activeAccountId))
            return active;
    return m_accounts.first();
}

std::optional<AccountConfig> AccountRegistry::account(const QString &id) const
{
    for (const AccountConfig &account : m_accounts)
        if (account.id() == id)
            return account;
    return std::nullopt;
}

AccountRuntime *AccountRegistry::runtime(const QString &id) const
{
    const auto it = m_runtimes.find(id);
    return it == m_runtimes.end() ? nullptr : it->second.get();
}

AccountRuntime *AccountRegistry::activeRuntime() const
{
    // Unlike activeAccount(), this does not fall back to the first account: without an active id,
    // or without a runtime for it, the result is nullptr.
    return m_activeAccountId ? runtime(*m_activeAccountId) : nullptr;
}

bool AccountRegistry::isActive(const AccountRuntime *runtime) const
{
    return m_activeAccountId && runtime->config().id() == *m_activeAccountId;
}

QHash<QString, std::optional<QString>> AccountRegistry::usernames() const
{
    QHash<QString, std::optional<QString>> names;
    for (const AccountConfig &account : m_accounts) {
        AccountRuntime *rt = runtime(account.id());
        names.insert(account.id(), rt ? rt->username() : std::nullopt);
    }
    return names;
}

// ---- Start-up ----------------------------------------------------------------------

QCoro::Task<void> AccountRegistry::read()
{
    QPointer self(this);
    QList<AccountConfig> accounts;
    std::optional<QString> activeId;
    try {
        // Both reads share one try: when only the second fails, the accounts already read are kept
        // and the first of them becomes active below.
        accounts = co_await ConfigService::getAccounts();
        activeId = co_await ConfigService::getActiveAccountId();
    } catch (const std::exception &) {
        // An unreadable file shows as no accounts; the next save writes a good one.
    }
    if (!self || m_disposed)
        co_return;
    m_accounts = accounts;
    // A stored id that names no account counts as absent.
    const bool activeKnown = activeId && account(*activeId);
    m_activeAccountId =
        activeKnown ? activeId
                    : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first().id()));
}

QCoro::Task<void> AccountRegistry::connectAll()
{
    // QCoro tasks start running when created, so collecting them first connects the accounts side
    // by side; the awaits then only wait for the slowest.
    std::vector<QCoro::Task<void>> connections;
    for (const AccountConfig &account : std::as_const(m_accounts))
        connections.push_back(connectAccount(account));
    for (QCoro::Task<void> &connection : connections)
        co_await connection;
}

QCoro::Task<void> AccountRegistry::connectAccount(AccountConfig account)
{
    // add() makes the alias from "@" and the login when none is given, so "@mona" primes the login
    // "mona" without asking the host. A lone "@" or an alias without it primes nothing. The
    // runtime checks a primed login with the host later.
    std::optional<QString> primedLogin;
    if (account.provider() == ProviderType::github &&
        account.alias().startsWith(QLatin1Char('@')) && account.alias().size() > 1)
        primedLogin = account.alias().mid(1);
    AccountRuntime *rt =
        installRuntime(account, m_providerFactory(account, primedLogin), std::nullopt);
    // Polling does not wait for the first answers: a host that hangs on one of them must
    // still be asked again.
    rt->startPolling();
    co_await rt->connectToHost(primedLogin);
}

AccountRuntime *AccountRegistry::installRuntime(AccountConfig account,
                                                std::shared_ptr<ProviderService> service,
                                                std::optional<QString> username)
{
    const QString id = account.id();
    auto owned =
        std::make_unique<AccountRuntime>(std::move(account), std::move(service),
                                         std::move(username), m_providerFactory, m_pollInterval);
    AccountRuntime *rt = owned.get();
    // The lambdas can hold the bare pointer because the runtime is the sender too: its connections
    // end with it.
    connect(rt, &AccountRuntime::listsChanged, this, [this, rt] { Q_EMIT listsChanged(rt); });
    connect(rt, &AccountRuntime::refreshStateChanged, this,
            [this, rt] { Q_EMIT refreshStateChanged(rt); });
    connect(rt, &AccountRuntime::changed, this, [this, rt] { Q_EMIT runtimeChanged(rt); });
    connect(rt, &AccountRuntime::usernameChanged, this, [this, rt] { Q_EMIT usernameChanged(rt); });
    connect(rt, &AccountRuntime::ciStatusesChanged, this,
            [this, rt](const QSet<QString> &keys) { Q_EMIT ciStatusesChanged(rt, keys); });
    m_runtimes[id] = std::move(owned);
    return rt;
}

QCoro::Task<void> AccountRegistry::refresh(QString id)
{
    AccountRuntime *rt = runtime(id);
    if (!rt || m_disposed)
        co_return;
    co_await rt->refresh();
}

// ---- Changes -----------------------------------------------------------------------

QCoro::Task<void> AccountRegistry::add(ProviderType provider, QString token,
                                       std::optional<QString> alias, std::optional<QString> baseUrl)
{
    QPointer self(this);
    const QString id = AccountConfig::newId();
    // GitLab's self-hosted instances and GitHub Enterprise Servers alike.
    const std::optional<QString> instance =
        baseUrl && !baseUrl->trimmed().isEmpty() ? std::optional(baseUrl->trimmed()) : std::nullopt;
    // The alias may need the login, which is not known yet, so this copy with an empty alias
    // serves only to ask the host.
    const AccountConfig provisional(id, QString(), provider, token, instance);
    std::shared_ptr<ProviderService> service = m_providerFactory(provisional, std::nullopt);
    QString username;
    try {
        username = co_await service->getUsername();
    } catch (const std::exception &error) {
        // No runtime owns the service yet, so it is disposed by hand on both early exits.
        service->dispose();
        throw ServiceError(QStringLiteral("Auth fehlgeschlagen: ") + failureText(error));
    }
    if (!self || m_disposed) {
        service->dispose();
        co_return;
    }

    const QString shownAlias = alias && !alias->isEmpty() ? *alias : QStringLiteral("@") + username;
    const AccountConfig added(id, shownAlias, provider, token, instance);
    // Kept for two uses: restoring the active id when the save fails, and choosing the signal
    // afterwards.
    const std::optional<QString> previousActive = m_activeAccountId;
    installRuntime(added, service, username);
    m_accounts.append(added);
    if (!m_activeAccountId)
        m_activeAccountId = id;

    try {
        co_await ConfigService::saveAccounts(m_accounts, m_activeAccountId);
    } catch (const std::exception &error) {
        if (self) {
            // Not stored means not added: a retry must not leave a twin behind.
            m_runtimes.erase(id);
            removeById(m_accounts, id);
            // Undone only while the new account is still the active one; a switchTo() made during
            // the save stands.
            if (m_activeAccountId == id)
                m_activeAccountId = previousActive;
            Q_EMIT accountsChanged();
        }
        if (const auto *serviceError = dynamic_cast<const ServiceError *>(&error))
            throw ServiceError(serviceError->message());
        throw ServiceError(QString::fromStdString(error.what()));
    }
    // Looked up afresh: remove() may have dropped the account while the save ran.
    AccountRuntime *rt = self ? runtime(id) : nullptr;
    if (!rt)
        co_return;
    if (m_activeAccountId != previousActive)
        Q_EMIT activeChanged();
    else
        Q_EMIT accountsChanged();
    // Started only after the save, so an account that is rolled back never polls the host.
    rt->startPolling();
    co_await refresh(id);
}

QCoro::Task<void> AccountRegistry::remove(QString id)
{
    if (auto it = m_runtimes.find(id); it != m_runtimes.end()) {
        it->second->dispose();
        // Erasing destroys the runtime; its suspended coroutines then find their QPointer null and
        // stop.
        m_runtimes.erase(it);
    }
    removeById(m_accounts, id);
    // Removing the active account moves on to the first one left, or to none. With A, B and C
    // listed and B active, removing B makes A active.
    if (m_activeAccountId == id) {
        m_activeAccountId =
            m_accounts.isEmpty() ? std::nullopt : std::optional(m_accounts.first().id());
        Q_EMIT activeChanged();
    } else {
        Q_EMIT accountsChanged();
    }
    co_await saveInBackground();
}

void AccountRegistry::switchTo(const QString &id)
{
    if (!runtime(id))
        return;
    m_activeAccountId = id;
    startDetached(saveInBackground(), this);
    Q_EMIT activeChanged();
}

// Swallows a failed save, so callers need no handler and can also start it detached. The list in
// memory stays changed; only add() undoes its change on failure.
QCoro::Task<void> AccountRegistry::saveInBackground()
{
    try {
        co_await ConfigService::saveAccounts(m_accounts, m_activeAccountId);
    } catch (const std::exception &) {
        // The choice holds for this run; the next successful save stores it.
    }
}

// Updates both copies of the settings: the list is what gets saved, while the runtime reads its
// own config for requests. An id that names no account changes nothing.
void AccountRegistry::replaceAccount(const AccountConfig &account)
{
    for (AccountConfig &existing : m_accounts)
        if (existing.id() == account.id())
            existing = account;
    if (AccountRuntime *rt = runtime(account.id()))
        rt->setConfig(account);
}

QCoro::Task<void> AccountRegistry::setProjectConfig(std::optional<qint64> number,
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
    co_await saveInBackground();
    if (!self)
        co_return;
    Q_EMIT accountsChanged();
    rt = runtime(id);
    // Without a number the board is being cleared and there are no options to read; the refresh
    // below still runs, so that the board's items leave the inbox.
    if (number && rt)
        co_await rt->loadStatusOptions(*number, owner);
    if (self)
        co_await refresh(id);
}

QCoro::Task<void> AccountRegistry::setBoardStatusFilter(std::optional<QString> status)
{
    QPointer self(this);
    AccountRuntime *rt = activeRuntime();
    if (!rt)
        co_return;
    const QString id = rt->config().id();
    // The new filter must be in the runtime's config before refresh(), which copies that config
    // for its board request.
    replaceAccount(rt->config().withBoardFilter(status));
    co_await saveInBackground();
    if (!self)
        co_return;
    Q_EMIT accountsChanged();
    co_await refresh(id);
}

} // namespace quillbay
