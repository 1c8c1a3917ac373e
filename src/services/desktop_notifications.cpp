/*
 * Shows notifications through the desktop's service on the session bus and turns that service's
 * signals back into opened and closed. The first notify subscribes to the signals and asks whether
 * bodies may hold markup; the text then goes to send, which builds the Notify call. Once the
 * answer is known, notify goes straight to send. Replies normally arrive later through the event
 * loop, but without a bus connection done runs before notify returns. If the object is gone when a
 * reply comes, done is not called.
 */
#include "services/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace quillbay {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString openAction = QStringLiteral("open");
// The notification specification reserves this key for a click on the notification itself; the
// other key stands for a button.
const QString defaultAction = QStringLiteral("default");

// Calls method asynchronously; onReply gets the reply message (an error one included).
void call(const QString &method, const QVariantList &arguments,
          std::function<void(const QDBusMessage &)> onReply)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus, onReply runs before call returns, so a caller must be ready for its callback
    // at once.
    if (!bus.isConnected()) {
        onReply(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                          QString()));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The watcher has no parent: it must live until the reply comes and then frees itself. It is
    // also the connection's context object, so the lambda goes away with it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, onReply = std::move(onReply)] {
                         onReply(watcher->reply());
                         // Deleted later, not here, because the watcher is still in the middle of
                         // emitting finished.
                         watcher->deleteLater();
                     });
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : QObject(parent)
{}

void DesktopNotifications::listenToTheServer()
{
    // On the first notification, not at start: reaching the session bus (or starting one)
    // would hold up the window's first frame.
    if (std::exchange(m_listening, true))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // With the service's name given, only its current owner's signals arrive.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    // These slots are found by their text at run time: renaming one or changing its parameters
    // would still compile, but the signal would no longer arrive.
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::notify(quint32 replacesId, const QString &summary, const QString &body,
                                  const QString &openLabel, std::function<void(quint32)> done)
{
    listenToTheServer();
    // Tests whether the answer is known, not what it is: a stored false takes this path too.
    if (m_bodyMarkup) {
        send(replacesId, summary, body, openLabel, std::move(done));
        return;
    }
    // The reply can come after this object is destroyed, so the lambda holds a guarded pointer
    // instead of this.
    QPointer<DesktopNotifications> self(this);
    call(QStringLiteral("GetCapabilities"), {},
         [self, replacesId, summary, body, openLabel,
          done = std::move(done)](const QDBusMessage &reply) mutable {
             if (!self)
                 return;
             // A failed query leaves m_bodyMarkup unset, so the next notify asks again.
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 done(0);
                 return;
             }
             const QStringList capabilities = reply.arguments().value(0).toStringList();
             // Stored before send runs, because send reads it to decide on escaping.
             self->m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
             self->send(replacesId, summary, body, openLabel, std::move(done));
         });
}

void DesktopNotifications::send(quint32 replacesId, const QString &summary, const QString &body,
                                const QString &openLabel, std::function<void(quint32)> done)
{
    // A service that reads markup in bodies would take titles for tags.
    const QString shownBody = m_bodyMarkup.value_or(false) ? body.toHtmlEscaped() : body;
    // The list alternates key and label, so one label appears twice: once for the click on the
    // notification, once for the button.
    const QStringList actions{defaultAction, openLabel, openAction, openLabel};
    // The service expects these types in this order, hence the explicit uint and int. The empty
    // string means no icon, the empty map no hints, and -1 leaves the display time to the service.
    const QVariantList arguments{QStringLiteral("Quillbay"),
                                 QVariant::fromValue<uint>(replacesId),
                                 QString(),
                                 summary,
                                 shownBody,
                                 actions,
                                 QVariantMap(),
                                 QVariant::fromValue<int>(-1)};
    QPointer<DesktopNotifications> self(this);
    call(QStringLiteral("Notify"), arguments,
         [self, done = std::move(done)](const QDBusMessage &reply) {
             if (!self)
                 return;
             // An answer without arguments counts as not shown, so first() is not called on an
             // empty list.
             const bool shown =
                 reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
             done(shown ? reply.arguments().first().toUInt() : 0);
         });
}

// A service may broadcast this signal, so id can belong to another program's notification;
// receivers must compare it with the id that done gave them.
void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    if (action == openAction || action == defaultAction)
        Q_EMIT opened(id);
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    Q_EMIT closed(id);
}

} // namespace quillbay
