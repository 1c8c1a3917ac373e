#pragma once

#include "models/account_config.h"
#include "models/hosting_records.h"
#include "ui/widgets/paint_helpers.h"

#include <QColor>
#include <QDateTime>
#include <QRect>

#include <optional>

class QPainter;

namespace quillbay {

// Drawing pieces of review requests shared by the request lists, the request header, the
// account views and the statistics.

// Muted once approved; otherwise by whole days: 0 accent, 1–6 warning, 7+ danger.
QColor ageColor(const ReviewRequest &request, const QDateTime &now);
QColor ageColorForDays(qint64 days);

// The CI status of a list tile: nothing for an absent or unknown status, else an icon
// and the label in the state's colour, right-aligned in rect.
int ciBadgeWidth(const std::optional<CiStatus> &status);
void paintCiBadge(QPainter &painter, const QRect &rect, const std::optional<CiStatus> &status);

// The CI pill of the request header ("CI · {label}"): absent for an absent or unknown
// status.
struct CiHeaderPill
{
    QString text;
    PillStyle style;
};
std::optional<CiHeaderPill> ciHeaderPill(const std::optional<CiStatus> &status);

// "GH" in blue or "GL" in orange, left-aligned in rect; returns its width.
int paintProviderBadge(QPainter &painter, const QRect &rect, ProviderType provider,
                       qreal pixelSize);

} // namespace quillbay
