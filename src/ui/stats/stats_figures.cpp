/*
 * Turns the raw age and counts of the statistics page into the text and proportions it shows.
 */
#include "ui/stats/stats_figures.h"

#include <cmath>

namespace quillbay {

QString averageAgeLabel(std::chrono::minutes age)
{
    const qint64 minutes = age.count();
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = minutes / 60;
    // 1745 minutes are 1 day and 305 minutes, so 5 full hours: "1d 5h".
    if (days >= 1)
        return QStringLiteral("%1d %2h").arg(days).arg((minutes % (24 * 60)) / 60);
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1m").arg(minutes);
}

std::array<int, 2> workloadFlex(qint64 toReview, qint64 approved, qint64 pending)
{
    if (pending == 0)
        return {0, 0};
    // Each share is rounded by itself: 1 and 7 of 8 give 13 and 88, together 101.
    return {int(std::lround(100.0 * toReview / pending)),
            int(std::lround(100.0 * approved / pending))};
}

} // namespace quillbay
