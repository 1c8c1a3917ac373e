/*
 * Filters, sorts and counts a list of pending review requests for display. The functions keep no
 * state and take the current time as a parameter, so one `now` passed to several of them gives
 * figures that agree. Most counts rest on isActionable(), so a change to its approval threshold
 * shifts the filter, the urgent count, the age buckets and the repository ranking together.
 */
#include "state/inbox_statistics.h"

#include <QHash>

#include <algorithm>

namespace quillbay::inbox {

namespace {
constexpr qint64 msPerMinute = 60 * 1000;
constexpr qint64 msPerDay = 24 * 60 * msPerMinute;

int bucketOf(qint64 days)
{
    if (days <= 0)
        return 0;
    if (days <= 2)
        return 1;
    if (days <= 6)
        return 2;
    return 3;
}
} // namespace

bool isActionable(const ReviewRequest &request)
{
    return request.approvalCount() < 1;
}

qint64 ageInWholeDays(const ReviewRequest &request, const QDateTime &now)
{
    // Integer division cuts toward zero: 47 hours give 1 day, and a creation time a few hours
    // ahead of `now` gives 0, not -1.
    return request.ageMs(now) / msPerDay;
}

bool matchesSearch(const ReviewRequest &request, const QString &lowerQuery)
{
    // The query must already be in lower case, since only the request's own texts are lowered
    // here.
    if (request.title().toLower().contains(lowerQuery))
        return true;
    const QString number = QString::number(request.number());
    if (number.contains(lowerQuery))
        return true;
    // The search hint invites "#number".
    if (lowerQuery.size() > 1 && lowerQuery.startsWith(QLatin1Char('#')) &&
        number.contains(QStringView(lowerQuery).mid(1)))
        return true;
    return request.repoShortName().toLower().contains(lowerQuery);
}

bool passesHideFilters(const ReviewRequest &request, bool hideApproved, bool directOnly)
{
    return !(hideApproved && !isActionable(request)) && !(directOnly && request.teamRequestOnly());
}

QList<ReviewRequest> filterAndSort(const QList<ReviewRequest> &pending, bool hideApproved,
                                   const QString &query, PrSortField field, bool descending,
                                   bool directOnly)
{
    const QString lowerQuery = query.toLower();
    QList<ReviewRequest> result;
    result.reserve(pending.size());
    for (const ReviewRequest &request : pending) {
        if (!passesHideFilters(request, hideApproved, directOnly))
            continue;
        if (!lowerQuery.isEmpty() && !matchesSearch(request, lowerQuery))
            continue;
        result.append(request);
    }
    const auto key = [field](const ReviewRequest &request) -> const QDateTime & {
        return field == PrSortField::created ? request.createdAt() : request.updatedAt();
    };
    // Ascending order keeps the input order of equal times. Descending reverses the whole list,
    // ties included: A and B with the same time come out as B, A.
    std::stable_sort(
        result.begin(), result.end(),
        [&key](const ReviewRequest &a, const ReviewRequest &b) { return key(a) < key(b); });
    if (descending)
        std::reverse(result.begin(), result.end());
    return result;
}

qint64 approvedCount(const QList<ReviewRequest> &pending)
{
    return std::count_if(pending.begin(), pending.end(),
                         [](const ReviewRequest &r) { return !isActionable(r); });
}

qint64 needsFirstReviewCount(const QList<ReviewRequest> &pending)
{
    return pending.size() - approvedCount(pending);
}

qint64 urgentCount(const QList<ReviewRequest> &pending, const QDateTime &now)
{
    return std::count_if(pending.begin(), pending.end(), [&now](const ReviewRequest &r) {
        // Whole days are compared, so a request turns urgent at 72 hours: 71 hours still count as
        // 2 days. This matches the last two age buckets.
        return isActionable(r) && ageInWholeDays(r, now) > 2;
    });
}

qint64 boardOnlyCount(const QList<ReviewRequest> &pending)
{
    return std::count_if(pending.begin(), pending.end(),
                         [](const ReviewRequest &r) { return r.fromBoard(); });
}

std::array<qint64, 4> actionableAgeBuckets(const QList<ReviewRequest> &pending,
                                           const QDateTime &now)
{
    std::array<qint64, 4> buckets{0, 0, 0, 0};
    // The four buckets add up to needsFirstReviewCount() for the same list, because bucketOf()
    // places any age, negative ones included.
    for (const ReviewRequest &request : pending)
        if (isActionable(request))
            ++buckets[bucketOf(ageInWholeDays(request, now))];
    return buckets;
}

qint64 averageActionableAgeMinutes(const QList<ReviewRequest> &pending, const QDateTime &now)
{
    qint64 sum = 0;
    qint64 count = 0;
    for (const ReviewRequest &request : pending) {
        if (!isActionable(request))
            continue;
        // Each age is cut to minutes before it is added: two requests of 90 seconds add 1 each,
        // and the mean is 1.
        sum += request.ageMs(now) / msPerMinute;
        ++count;
    }
    return count == 0 ? 0 : sum / count;
}

QList<QPair<QString, qint64>> actionableByRepo(const QList<ReviewRequest> &pending)
{
    QList<QPair<QString, qint64>> counts;
    // Maps a repository to its position in counts. The positions hold because the loop only
    // appends; the sort below would break them, so it comes after the last lookup.
    QHash<QString, int> indexOf;
    for (const ReviewRequest &request : pending) {
        if (!isActionable(request))
            continue;
        auto it = indexOf.find(request.repo());
        if (it == indexOf.end()) {
            indexOf.insert(request.repo(), counts.size());
            counts.append({request.repo(), 1});
        } else {
            ++counts[*it].second;
        }
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    return counts;
}

} // namespace quillbay::inbox
