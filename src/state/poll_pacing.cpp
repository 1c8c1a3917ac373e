/*
 * Picks the tightest rate quota and stretches the polling interval to fit what is left of it.
 */
#include "state/poll_pacing.h"

#include <algorithm>

namespace quillbay::pacing {

namespace {

// A poll right at the reset could still meet the old, exhausted window.
constexpr std::chrono::milliseconds afterReset{1000};

} // namespace

std::optional<RateQuota> scarcestQuota(const QList<RateQuota> &quotas, const QDateTime &now)
{
    std::optional<RateQuota> scarcest;
    for (const RateQuota &quota : quotas) {
        if (quota.limit <= 0 || !quota.resetsAt.isValid() || quota.resetsAt <= now)
            continue;
        // On equal shares the earlier quota in the list stays.
        if (!scarcest || quota.remainingShare() < scarcest->remainingShare())
            scarcest = quota;
    }
    return scarcest;
}

std::chrono::milliseconds pollInterval(std::chrono::milliseconds base,
                                       const std::optional<RateQuota> &quota, qint64 costPerPoll,
                                       const QDateTime &now)
{
    if (!quota || quota->resetsAt <= now || quota->remainingShare() >= stretchBelowShare)
        return base;
    const qint64 untilReset = now.msecsTo(quota->resetsAt);
    // With 100 left, a cost of 10 and 600 s until the reset, 10 polls remain, one every 60 s. With
    // 5 left none fits, so the wait is 601 s. The lower bound of 1 prevents a division by zero.
    const qint64 pollsLeft = quota->remaining / std::max<qint64>(1, costPerPoll);
    const std::chrono::milliseconds spread(pollsLeft > 0 ? untilReset / pollsLeft
                                                         : untilReset + afterReset.count());
    return std::max(base, spread);
}

} // namespace quillbay::pacing
