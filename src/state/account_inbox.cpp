/*
 * Keeps one account's lists and tells what each refresh changed in them. store() merges the
 * board's requests into the pending ones, compares the result with what is held, and only on a
 * difference updates the lists, the arrived and completed figures and the CI statuses. The figure
 * getters compute from the pending list at call time, and the setters report whether a value
 * changed so the caller can decide whether to signal.
 */
#include "state/account_inbox.h"

#include "state/inbox_statistics.h"

#include <algorithm>

namespace quillbay {

namespace {

// Adds the board's requests whose key is not yet pending, so a request found in both keeps its
// pending entry. An empty board returns the pending list in its given order, without sorting.
QList<ReviewRequest> mergeBoardRequests(QList<ReviewRequest> pending,
                                        const QList<ReviewRequest> &board)
{
    if (board.isEmpty())
        return pending;
    QSet<QString> keys;
    for (const ReviewRequest &request : pending)
        keys.insert(request.key());
    for (const ReviewRequest &request : board)
        if (!keys.contains(request.key())) {
            keys.insert(request.key());
            pending.append(request);
        }
    // Oldest first; the stable sort keeps the order of requests created at the same moment, so
    // equal answers give equal lists for store() to compare.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const ReviewRequest &a, const ReviewRequest &b) {
                         return a.createdAt() < b.createdAt();
                     });
    return pending;
}

} // namespace

QList<ReviewRequest> AccountInbox::filteredReviews() const
{
    if (!m_hideApproved && !m_directOnly)
        return m_pendingReviews;
    QList<ReviewRequest> shown;
    for (const ReviewRequest &request : m_pendingReviews)
        if (inbox::passesHideFilters(request, m_hideApproved, m_directOnly))
            shown.append(request);
    return shown;
}

std::optional<CiStatus> AccountInbox::ciStatusFor(const ReviewRequest &request) const
{
    // A missing entry means that no status is held for this head, not that its checks failed.
    const auto it = m_ciStatuses.constFind(request.ciKey());
    if (it == m_ciStatuses.constEnd())
        return std::nullopt;
    return *it;
}

qint64 AccountInbox::approvedCount() const
{
    return inbox::approvedCount(m_pendingReviews);
}

qint64 AccountInbox::needsFirstReviewCount() const
{
    return inbox::needsFirstReviewCount(m_pendingReviews);
}

qint64 AccountInbox::urgentCount() const
{
    return inbox::urgentCount(m_pendingReviews, QDateTime::currentDateTimeUtc());
}

qint64 AccountInbox::boardOnlyCount() const
{
    return inbox::boardOnlyCount(m_pendingReviews);
}

QList<QPair<QString, qint64>> AccountInbox::actionableByRepo() const
{
    return inbox::actionableByRepo(m_pendingReviews);
}

std::array<qint64, 4> AccountInbox::actionableAgeBuckets() const
{
    return inbox::actionableAgeBuckets(m_pendingReviews, QDateTime::currentDateTimeUtc());
}

std::chrono::minutes AccountInbox::avgActionableAge() const
{
    return std::chrono::minutes(
        inbox::averageActionableAgeMinutes(m_pendingReviews, QDateTime::currentDateTimeUtc()));
}

bool AccountInbox::store(InboxAnswer answer, const QDateTime &now)
{
    m_lastRefresh = now;
    // Cleared before the comparison below, so a refresh that changes nothing also reports no
    // arrivals.
    m_arrivedKeys.clear();
    // An unreadable board column keeps the previous board requests: otherwise each of
    // them would count as completed and come back with the next poll.
    QList<ReviewRequest> board;
    if (answer.boardRequests) {
        board = *answer.boardRequests;
    } else {
        for (const ReviewRequest &request : m_pendingReviews)
            if (request.fromBoard())
                board.append(request);
    }
    QList<ReviewRequest> merged = mergeBoardRequests(std::move(answer.pending), board);
    if (merged == m_pendingReviews && answer.issues == m_assignedIssues &&
        answer.boardItems == m_projectItems)
        return false;

    ++m_listRevision;
    m_assignedIssues = std::move(answer.issues);
    m_projectItems = std::move(answer.boardItems);
    QSet<QString> keys;
    for (const ReviewRequest &request : merged)
        keys.insert(request.key());
    // The exchange yields true from the second stored list on, so the first one only sets the
    // baseline. With A and B known and B and C in the new list, C has arrived and A counts as
    // completed.
    if (std::exchange(m_storedOnce, true))
        for (const QString &key : std::as_const(keys))
            if (!m_knownPrKeys.contains(key))
                m_arrivedKeys.insert(key);
    if (!m_knownPrKeys.isEmpty())
        for (const QString &key : std::as_const(m_knownPrKeys))
            if (!keys.contains(key))
                ++m_completedCount;
    // Replaced only after both comparisons, which need the previous keys.
    m_knownPrKeys = keys;
    m_pendingReviews = std::move(merged);

    // Statuses of heads that left the list are never shown again.
    QSet<QString> listedHeads;
    for (const ReviewRequest &request : std::as_const(m_pendingReviews))
        listedHeads.insert(request.ciKey());
    // erase() returns the next entry, so the loop never advances an iterator it has just removed.
    for (auto it = m_ciStatuses.begin(); it != m_ciStatuses.end();)
        it = listedHeads.contains(it.key()) ? std::next(it) : m_ciStatuses.erase(it);
    return true;
}

bool AccountInbox::storeCiStatus(const QString &ciKey, const CiStatus &status)
{
    const auto known = m_ciStatuses.constFind(ciKey);
    if (known != m_ciStatuses.constEnd() && *known == status)
        return false;
    m_ciStatuses.insert(ciKey, status);
    return true;
}

bool AccountInbox::setBoardStatusOptions(QStringList options)
{
    if (options == m_boardStatusOptions)
        return false;
    m_boardStatusOptions = std::move(options);
    return true;
}

bool AccountInbox::setError(std::optional<QString> error)
{
    if (error == m_error)
        return false;
    m_error = std::move(error);
    return true;
}

} // namespace quillbay
