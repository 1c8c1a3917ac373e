#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillbay {

// The desktop's notification service (org.freedesktop.Notifications on the session bus).
// Every call is asynchronous; without a service on the bus nothing is shown and nothing
// fails. Signals are taken only from the owner of the service's name.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject *parent = nullptr);

    // Shows a notification, or replaces the shown one with replacesId (0: a new one). The
    // notification offers one action, openLabel, which is also its default action. The
    // summary and body are plain text. done receives the service's id for it, 0 when
    // none was shown.
    void notify(quint32 replacesId, const QString &summary, const QString &body,
                const QString &openLabel, std::function<void(quint32)> done);

Q_SIGNALS:
    // The user chose the action of (or clicked) the notification with this id.
    void opened(quint32 id);
    void closed(quint32 id);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    void send(quint32 replacesId, const QString &summary, const QString &body,
              const QString &openLabel, std::function<void(quint32)> done);
    void listenToTheServer();

    // Whether the service reads markup in bodies; asked once, before the first call.
    std::optional<bool> m_bodyMarkup;
    bool m_listening = false;
};

} // namespace quillbay
