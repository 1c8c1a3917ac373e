#include "services/desktop_notifications.h"
#include "state/locale_state.h"
#include "state/review_notifier.h"
#include "state/review_state.h"
#include "support/etag_github_host.h"
#include "support/review_desk.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace quillbay;
using namespace quillbay::test;
using namespace std::chrono_literals;

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

struct NotifyCall
{
    uint replacesId;
    QString summary;
    QString body;
    QStringList actions;
    uint id;
};

// A notification service of the test's own, on its own connection to the private session
// bus the test runs in, that logs what it is asked to show.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    FakeNotificationService()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-notifications")))
    {}
    ~FakeNotificationService() override
    {
        stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    bool start()
    {
        return m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(serviceName);
    }
    void stop()
    {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
    }
    void invoke(uint id, const QString &action)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(objectPath, serviceName, QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

    QList<NotifyCall> log;

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int)
    {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        log.append({replacesId, summary, body, actions, id});
        return id;
    }
    void CloseNotification(uint) {}

private:
    QDBusConnection m_bus;
    uint m_lastId = 40;
};

// Lets the polls of a few intervals pass.
void letPollsPass()
{
    QTest::qWait(700);
}

} // namespace

class NotificationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newRequestsAreNotifiedOnceAndOpenTheirAccount();
    void switchedOffOrWithoutServiceNothingIsShown();
};

void NotificationsTest::newRequestsAreNotifiedOnceAndOpenTheirAccount()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    // Account A on github.com's layout, account B on an Enterprise Server.
    EtagGitHubHost hostA;
    EtagGitHubHost hostB("/api");
    hostA.setPending({EtagGitHubHost::pullRequest(1, "Old on A", "a1")});
    hostB.setPending({EtagGitHubHost::pullRequest(2, "Old on B", "b2")});
    TempHome home;
    const AccountConfig a("a", "@octocat", ProviderType::github, "ghp_a");
    const AccountConfig b("b", "Enterprise", ProviderType::github, "ghp_b", hostB.instanceBase());
    std::unique_ptr<ReviewState> state =
        stateWithRealClients(home, {a, b}, "a", 200ms, hostA.apiBase());
    LocaleState locale;
    ReviewNotifier notifier(*state, locale, std::make_unique<DesktopNotifications>());
    QSignalSpy opened(&notifier, &ReviewNotifier::openRequested);

    // What the accounts bring at start is not announced.
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    QTRY_VERIFY(state->inboxOf("b") && state->inboxOf("b")->pendingCount() == 1);
    letPollsPass();
    QCOMPARE(service.log.size(), 0);

    // One notification for the request that enters B's list; then its CI starts running,
    // which replaces it in place, and quiet polls add nothing.
    hostB.setPending({EtagGitHubHost::pullRequest(2, "Old on B", "b2"),
                      EtagGitHubHost::pullRequest(7, "Fix the login", "b7")});
    QTRY_COMPARE(service.log.size(), 2);
    letPollsPass();
    QCOMPARE(service.log.size(), 2);
    const NotifyCall first = service.log[0];
    QCOMPARE(first.replacesId, 0u);
    QCOMPARE(first.summary, QStringLiteral("Fix the login"));
    QCOMPARE(first.body, QStringLiteral("acme/api · #7 · @hubot\n@octocat"));
    QCOMPARE(first.actions, QStringList({"default", "Öffnen", "open", "Öffnen"}));
    QCOMPARE(service.log[1].replacesId, first.id);
    QCOMPARE(service.log[1].body, QStringLiteral("acme/api · #7 · @hubot\n@octocat · CI · läuft"));

    // A changed title replaces it again.
    hostB.setPending({EtagGitHubHost::pullRequest(2, "Old on B", "b2"),
                      EtagGitHubHost::pullRequest(7, "Fix the login flow", "b7")});
    QTRY_COMPARE(service.log.size(), 3);
    QCOMPARE(service.log[2].replacesId, first.id);
    QCOMPARE(service.log[2].summary, QStringLiteral("Fix the login flow"));

    // "Öffnen" activates account B and selects the request.
    service.invoke(first.id, QStringLiteral("default"));
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(state->activeAccountId(), std::optional<QString>("b"));
    QTRY_VERIFY(state->selectedPr() && state->selectedPr()->number() == 7);
    // Another application's notification id selects nothing.
    service.invoke(first.id + 100, QStringLiteral("default"));
    QTest::qWait(100);
    QCOMPARE(opened.size(), 1);
    state->dispose();
}

void NotificationsTest::switchedOffOrWithoutServiceNothingIsShown()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    EtagGitHubHost host;
    host.setPending({});
    TempHome home;
    const AccountConfig a("a", "@octocat", ProviderType::github, "ghp_a");
    std::unique_ptr<ReviewState> state =
        stateWithRealClients(home, {a}, "a", 200ms, host.apiBase());
    LocaleState locale;
    ReviewNotifier notifier(*state, locale, std::make_unique<DesktopNotifications>());
    QTRY_VERIFY(state->inbox().lastRefresh().has_value());

    // Switched off: stored, and a new request shows nothing.
    runTask(notifier.setEnabled(false));
    QVERIFY(home.readConfig().contains("\"desktop_notifications\": false"));
    host.setPending({EtagGitHubHost::pullRequest(3, "Quiet", "q3")});
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    letPollsPass();
    QCOMPARE(service.log.size(), 0);

    // Switched on, with no service on the bus: nothing fails, the inbox goes on.
    runTask(notifier.setEnabled(true));
    service.stop();
    host.setPending({EtagGitHubHost::pullRequest(3, "Quiet", "q3"),
                     EtagGitHubHost::pullRequest(4, "Unseen", "q4")});
    QTRY_COMPARE(state->inbox().pendingCount(), 2);
    letPollsPass();
    QCOMPARE(service.log.size(), 0);
    QCOMPARE(state->inbox().error(), std::nullopt);

    // A new notifier reads the stored choice.
    runTask(notifier.setEnabled(false));
    ReviewNotifier restarted(*state, locale, std::make_unique<DesktopNotifications>());
    QTRY_VERIFY(!restarted.isEnabled());
    state->dispose();
}

QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications_integration.moc"
