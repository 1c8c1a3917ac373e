#pragma once

#include "models/rate_quota.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>

namespace quillbay::pacing {

// Below this share of a quota left, polling slows down so the rest lasts until the reset.
inline constexpr double stretchBelowShare = 0.10;
// At or below this share the account area shows the quota.
inline constexpr double showAtShare = 0.25;

// The quota that runs out first: the smallest share left among those whose reset is
// still ahead; nullopt without any.
std::optional<RateQuota> scarcestQuota(const QList<RateQuota> &quotas, const QDateTime &now);

// The interval between polls: base while more than a tenth of the quota is left (or its
// reset has passed); otherwise long enough that polls costing costPerPoll each spread
// what is left until the reset, waiting for the reset when nothing is left. Never below
// base.
std::chrono::milliseconds pollInterval(std::chrono::milliseconds base,
                                       const std::optional<RateQuota> &quota, qint64 costPerPoll,
                                       const QDateTime &now);

} // namespace quillbay::pacing
