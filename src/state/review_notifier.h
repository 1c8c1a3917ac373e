#pragma once

#include "models/hosting_records.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quillbay {

class DesktopNotifications;
class LocaleState;
class ReviewState;

// Desktop notifications of review requests that newly enter an account's pending list
// (nothing for what an account brings with its first list, at start or when added).
// A shown notification is updated in place when its request changes; its "open" action
// activates the account and selects the request. Switched on unless the configuration
// says otherwise.
class ReviewNotifier : public QObject
{
    Q_OBJECT
public:
    ReviewNotifier(ReviewState &reviews, LocaleState &locale,
                   std::unique_ptr<DesktopNotifications> notifications, QObject *parent = nullptr);
    ~ReviewNotifier() override;

    bool isEnabled() const { return m_enabled; }
    // Stores the choice; switching off forgets the notifications shown so far.
    QCoro::Task<void> setEnabled(bool enabled);

    // The text a request's notification shows below its title.
    static QString bodyOf(const ReviewRequest &request, const QString &accountLabel,
                          const std::optional<CiStatus> &ci);

Q_SIGNALS:
    void changed();
    // A notification's action selected its request: the window should come forward with
    // the reviews page.
    void openRequested();

private:
    // One notification, by account and request key.
    struct Shown
    {
        QString accountId;
        QString requestKey;
        quint32 id = 0;
        QString text;
    };

    QCoro::Task<void> load();
    void onListsChanged(const QString &accountId);
    void updateShown(const QString &accountId);
    void show(const QString &accountId, const ReviewRequest &request);
    void onOpened(quint32 id);
    void onClosed(quint32 id);
    QString accountLabel(const QString &accountId) const;
    // Summary and body joined, to tell whether a notification must be replaced.
    QString textOf(const QString &accountId, const ReviewRequest &request) const;

    ReviewState &m_reviews;
    LocaleState &m_locale;
    std::unique_ptr<DesktopNotifications> m_notifications;
    bool m_enabled = true;
    // Keyed "{account id}|{request key}".
    QHash<QString, Shown> m_shown;
    // The list revision whose arrivals were notified, by account.
    QHash<QString, quint64> m_seenRevision;
};

} // namespace quillbay
