#pragma once

#include "models/account_config.h"
#include "state/provider_factory.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace quillbay {

class AccountRuntime;

// The connected accounts: their stored settings, which one is active, and one runtime per
// account. Every change of the list is saved; adding an account that cannot be saved
// leaves the list as it was.
class AccountRegistry : public QObject
{
    Q_OBJECT
public:
    AccountRegistry(ProviderFactory providerFactory, std::chrono::milliseconds pollInterval,
                    QObject *parent = nullptr);
    ~AccountRegistry() override;

    const QList<AccountConfig> &accounts() const { return m_accounts; }
    const std::optional<QString> &activeAccountId() const { return m_activeAccountId; }
    // The active account; the first one when the active id names none.
    std::optional<AccountConfig> activeAccount() const;
    std::optional<AccountConfig> account(const QString &id) const;
    AccountRuntime *runtime(const QString &id) const;
    AccountRuntime *activeRuntime() const;
    bool isActive(const AccountRuntime *runtime) const;
    QHash<QString, std::optional<QString>> usernames() const;

    // Reads the stored accounts and the active one (an unreadable file reads as none).
    // Nothing is announced: the caller tells its views.
    QCoro::Task<void> read();
    // Connects every account read, each polling from now on.
    QCoro::Task<void> connectAll();
    // Checks the token with the host, then adds and saves the account; when the save
    // fails the account is not added and the failure is thrown.
    QCoro::Task<void> add(ProviderType provider, QString token, std::optional<QString> alias,
                          std::optional<QString> baseUrl);
    QCoro::Task<void> remove(QString id);
    void switchTo(const QString &id);
    // The active account's board (another board starts without a status filter) and its
    // status filter; both saved, the inbox refreshed.
    QCoro::Task<void> setProjectConfig(std::optional<qint64> number, std::optional<QString> owner);
    QCoro::Task<void> setBoardStatusFilter(std::optional<QString> status);
    QCoro::Task<void> refresh(QString id);
    void dispose();

Q_SIGNALS:
    // Another account is active (or none): its whole inbox is new to the views.
    void activeChanged();
    // The list of accounts or the settings of one changed.
    void accountsChanged();
    // What a runtime tells, with the runtime.
    void listsChanged(AccountRuntime *runtime);
    void refreshStateChanged(AccountRuntime *runtime);
    void runtimeChanged(AccountRuntime *runtime);
    void usernameChanged(AccountRuntime *runtime);
    void ciStatusesChanged(AccountRuntime *runtime, const QSet<QString> &ciKeys);

private:
    QCoro::Task<void> connectAccount(AccountConfig account);
    QCoro::Task<void> saveInBackground();
    AccountRuntime *installRuntime(AccountConfig account, std::shared_ptr<ProviderService> service,
                                   std::optional<QString> username);
    void replaceAccount(const AccountConfig &account);

    ProviderFactory m_providerFactory;
    std::chrono::milliseconds m_pollInterval;
    QList<AccountConfig> m_accounts;
    std::optional<QString> m_activeAccountId;
    std::map<QString, std::unique_ptr<AccountRuntime>> m_runtimes;
    bool m_disposed = false;
};

} // namespace quillbay
