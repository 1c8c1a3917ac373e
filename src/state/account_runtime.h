#pragma once

#include "models/account_config.h"
#include "models/hosting_records.h"
#include "services/provider_service.h"
#include "state/account_inbox.h"
#include "state/provider_factory.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quillbay {

// The live side of one connected account: its client, its polling timer, its inbox and
// the CI statuses of the inbox's heads. Owned by the review state, which tells the views.
class AccountRuntime : public QObject
{
    Q_OBJECT
public:
    AccountRuntime(AccountConfig config, std::shared_ptr<ProviderService> service,
                   std::optional<QString> username, ProviderFactory providerFactory,
                   std::chrono::milliseconds pollInterval, QObject *parent = nullptr);
    ~AccountRuntime() override;

    const AccountConfig &config() const { return m_config; }
    // Shared so that an operation still running keeps its client alive after the account
    // was removed or the client replaced; dispose() makes such operations end at once.
    const std::shared_ptr<ProviderService> &service() const { return m_service; }
    const std::optional<QString> &username() const { return m_username; }
    const AccountInbox &inbox() const { return m_inbox; }

    // The configuration changed (project, board filter); another board forgets the
    // status options of the old one.
    void setConfig(AccountConfig config);
    void toggleHideApproved();
    void toggleDirectOnly();
    // The interval the poll timer runs at now (longer than the base while the host's
    // quota runs low).
    std::chrono::milliseconds currentPollInterval() const { return m_currentInterval; }

    // Asks for the user name, the board's status options and the lists at once, then
    // makes sure a login taken from the alias is the token's.
    QCoro::Task<void> connectToHost(std::optional<QString> primedLogin);
    // Refreshes every interval from now on, also while other refreshes still run.
    void startPolling();
    QCoro::Task<void> refresh();
    QCoro::Task<void> loadStatusOptions(qint64 number, std::optional<QString> owner);
    // Stops the timer and closes the client.
    void dispose();

Q_SIGNALS:
    // The requests, issues or board items changed (and with them the figures).
    void listsChanged();
    // The loading flag or the time of the last refresh changed.
    void refreshStateChanged();
    // The error or the board's status options changed.
    void changed();
    // The user name (and with it perhaps the client) changed.
    void usernameChanged();
    // CI statuses arrived, at most once per frame; the CI keys whose status changed.
    void ciStatusesChanged(const QSet<QString> &ciKeys);

private:
    QCoro::Task<void> lookUpUsername(std::shared_ptr<ProviderService> service);
    QCoro::Task<void> verifyPrimedLogin(QString primedLogin);
    QCoro::Task<void> fetchCiStatuses(QList<ReviewRequest> requests);
    QCoro::Task<void> fetchCiQueue(std::shared_ptr<QList<ReviewRequest>> queue);
    void pollTick();
    // Reads the host's quotas after a refresh: shows a low one and stretches the poll
    // interval so that what is left lasts until the reset. True when the quota shown changed.
    bool paceByQuota();
    // Tells once that the host turned out to have no project boards.
    void noteBoardSupport();
    void setError(std::optional<QString> error);

    AccountConfig m_config;
    std::shared_ptr<ProviderService> m_service;
    std::optional<QString> m_username;
    ProviderFactory m_providerFactory;
    std::chrono::milliseconds m_pollInterval;
    std::chrono::milliseconds m_currentInterval;
    // The quota after the previous refresh and what one poll cycle cost of it.
    std::optional<RateQuota> m_previousQuota;
    qint64 m_costPerPoll = 1;
    std::unique_ptr<QTimer> m_pollTimer;
    AccountInbox m_inbox;
    bool m_disposed = false;

    // Bumped by every refresh start; only the newest refresh may store its answer.
    quint64 m_refreshGeneration = 0;
    // CI keys being asked for right now, so overlapping refreshes ask once.
    QSet<QString> m_ciInFlight;
    // A round of CI requests is under way; a poll meanwhile starts none.
    bool m_ciFetching = false;
    // Where the next round starts among the heads already asked, so a budget smaller
    // than the list still reaches every head in turn.
    qsizetype m_ciRotation = 0;
    // Many CI answers in a row tell the listeners once per frame.
    QTimer m_ciNotifyTimer;
    QSet<QString> m_changedCiKeys;
};

} // namespace quillbay
