/*
 * Turns newly arrived review requests into desktop notifications and keeps those on screen up to
 * date. List changes show the new arrivals; list and CI changes both lead to updateShown(), which
 * replaces a notification whose text has changed. m_shown ties these steps together: show() adds
 * the entry, the service's answer gives it an id, and opened or closed signals are matched by that
 * id. Switching notifications off empties it.
 */
#include "state/review_notifier.h"

#include "services/config_service.h"
#include "services/desktop_notifications.h"
#include "services/start_detached.h"
#include "state/locale_state.h"
#include "state/review_state.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace quillbay {

namespace {

// With the account in the key, a request listed by two accounts gets an entry for each.
QString shownKey(const QString &accountId, const QString &requestKey)
{
    return accountId + QLatin1Char('|') + requestKey;
}

// Returns a copy, so the result stays usable when the inbox changes afterwards.
std::optional<ReviewRequest> listedByKey(const AccountInbox &inbox, const QString &key)
{
    for (const ReviewRequest &request : inbox.pendingReviews())
        if (request.key() == key)
            return request;
    return std::nullopt;
}

} // namespace

// reviews and locale are kept by reference and must outlive this object. notifications must not be
// null, as show() calls it unchecked.
ReviewNotifier::ReviewNotifier(ReviewState &reviews, LocaleState &locale,
                               std::unique_ptr<DesktopNotifications> notifications, QObject *parent)
    : QObject(parent)
    , m_reviews(reviews)
    , m_locale(locale)
    , m_notifications(std::move(notifications))
{
    connect(&m_reviews, &ReviewState::accountListsChanged, this, &ReviewNotifier::onListsChanged);
    connect(&m_reviews, &ReviewState::accountCiStatusesChanged, this, &ReviewNotifier::updateShown);
    connect(m_notifications.get(), &DesktopNotifications::opened, this, &ReviewNotifier::onOpened);
    connect(m_notifications.get(), &DesktopNotifications::closed, this, &ReviewNotifier::onClosed);
    startDetached(load(), this);
}

ReviewNotifier::~ReviewNotifier() = default;

QCoro::Task<void> ReviewNotifier::load()
{
    QPointer self(this);
    bool enabled = true;
    try {
        enabled = co_await ConfigService::getNotificationsEnabled();
    } catch (const std::exception &) {
        // An unreadable setting keeps the default.
    }
    if (!self || enabled == m_enabled)
        co_return;
    m_enabled = enabled;
    Q_EMIT changed();
}

QCoro::Task<void> ReviewNotifier::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        co_return;
    m_enabled = enabled;
    // Answers still on their way then find no entry and are ignored.
    if (!enabled)
        m_shown.clear();
    Q_EMIT changed();
    try {
        co_await ConfigService::setNotificationsEnabled(enabled);
    } catch (const std::exception &) {
        // The save-failure notice tells; the choice holds for this run.
    }
}

// Request 42 by mia in team/app, seen by @leo, gives "team/app · #42 · @mia" and on the next line
// "@leo", followed by the CI label if the state is known.
QString ReviewNotifier::bodyOf(const ReviewRequest &request, const QString &accountLabel,
                               const std::optional<CiStatus> &ci)
{
    QString body = request.repo() + QStringLiteral(" · #") + QString::number(request.number());
    if (!request.author().isEmpty())
        body += QStringLiteral(" · @") + request.author();
    body += QLatin1Char('\n') + accountLabel;
    if (ci && ci->state() != CiState::unknown)
        body += QStringLiteral(" · CI · ") + ci->label();
    return body;
}

QString ReviewNotifier::accountLabel(const QString &accountId) const
{
    // An account without a known user name falls back to its alias, and an unknown account to an
    // empty label.
    const std::optional<QString> name = m_reviews.accountUsernames().value(accountId);
    if (name && !name->isEmpty())
        return QStringLiteral("@") + *name;
    for (const AccountConfig &account : m_reviews.accounts())
        if (account.id() == accountId)
            return account.alias();
    return QString();
}

// The text by which updateShown() detects a change. It covers the title and body but not the
// action label, so a new interface language alone does not replace a notification.
QString ReviewNotifier::textOf(const QString &accountId, const ReviewRequest &request) const
{
    const AccountInbox *inbox = m_reviews.inboxOf(accountId);
    const std::optional<CiStatus> ci = inbox ? inbox->ciStatusFor(request) : std::nullopt;
    return request.title() + QLatin1Char('\n') + bodyOf(request, accountLabel(accountId), ci);
}

void ReviewNotifier::onListsChanged(const QString &accountId)
{
    const AccountInbox *inbox = m_reviews.inboxOf(accountId);
    if (!inbox)
        return;
    // A filter toggled on the list tells the same arrivals again.
    quint64 &seen = m_seenRevision[accountId];
    // The revision is noted even while notifications are off, so switching them on does not
    // announce a list that was already seen.
    const bool sameArrivals = std::exchange(seen, inbox->listRevision()) == inbox->listRevision();
    if (!m_enabled)
        return;
    if (sameArrivals) {
        updateShown(accountId);
        return;
    }
    // Arrivals that already have an entry are skipped here; updateShown() below replaces them only
    // if their text differs.
    for (const ReviewRequest &request : inbox->pendingReviews())
        if (inbox->arrivedKeys().contains(request.key()) &&
            !m_shown.contains(shownKey(accountId, request.key())))
            show(accountId, request);
    updateShown(accountId);
}

void ReviewNotifier::updateShown(const QString &accountId)
{
    if (!m_enabled)
        return;
    // Without an inbox no request is found, so the account's entries are all dropped.
    const AccountInbox *inbox = m_reviews.inboxOf(accountId);
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it->accountId != accountId) {
            ++it;
            continue;
        }
        const std::optional<ReviewRequest> request =
            inbox ? listedByKey(*inbox, it->requestKey) : std::nullopt;
        // A request that left the list keeps its last notification as it is.
        if (!request) {
            // Only the entry is forgotten; erase() returns the next one, so the loop must not
            // advance again.
            it = m_shown.erase(it);
            continue;
        }
        // One still on its way is compared when the service has answered.
        if (it->id != 0 && textOf(accountId, *request) != it->text)
            show(accountId, *request);
        ++it;
    }
}

void ReviewNotifier::show(const QString &accountId, const ReviewRequest &request)
{
    const QString key = shownKey(accountId, request.key());
    // Creates the entry on first showing. For a later one it finds the existing id, which makes
    // the service replace that notification instead of adding another.
    Shown &shown = m_shown[key];
    const quint32 replaces = shown.id;
    shown.accountId = accountId;
    shown.requestKey = request.key();
    // Stored before the request goes out, so it records what was sent and later changes can be
    // told from it.
    shown.text = textOf(accountId, request);
    const AccountInbox *inbox = m_reviews.inboxOf(accountId);
    const std::optional<CiStatus> ci = inbox ? inbox->ciStatusFor(request) : std::nullopt;
    QPointer self(this);
    m_notifications->notify(replaces, request.title(), bodyOf(request, accountLabel(accountId), ci),
                            m_locale.strings().openAction(), [self, key, accountId](quint32 id) {
                                if (!self)
                                    return;
                                // Looked up again by key, because the entry may have been removed
                                // while the service was working and a reference held since then
                                // could dangle.
                                const auto it = self->m_shown.find(key);
                                if (it == self->m_shown.end())
                                    return;
                                // Nothing shown (no service): forgotten, and never tried again for
                                // this arrival.
                                if (id == 0) {
                                    self->m_shown.erase(it);
                                    return;
                                }
                                it->id = id;
                                // Catches up on changes that arrived while the id was missing,
                                // which updateShown() had passed over.
                                self->updateShown(accountId);
                            });
}

void ReviewNotifier::onOpened(quint32 id)
{
    for (const Shown &shown : std::as_const(m_shown)) {
        if (shown.id != id)
            continue;
        const AccountInbox *inbox = m_reviews.inboxOf(shown.accountId);
        // Looked up before the account is switched. If the request has left the list, the account
        // is still switched and openRequested() emitted, but nothing is selected.
        const std::optional<ReviewRequest> request =
            inbox ? listedByKey(*inbox, shown.requestKey) : std::nullopt;
        m_reviews.switchAccount(shown.accountId);
        if (request)
            startDetached(m_reviews.selectPr(*request), this);
        Q_EMIT openRequested();
        return;
    }
}

void ReviewNotifier::onClosed(quint32 id)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        if (it->id == id) {
            // Without its entry, a dismissed notification is not brought back by a later CI
            // change. The loop ends here, as erasing invalidates the iterator.
            m_shown.erase(it);
            return;
        }
}

} // namespace quillbay
