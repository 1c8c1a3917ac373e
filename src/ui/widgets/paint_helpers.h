#pragma once

#include "models/account_config.h"
#include "models/github_models.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace quillbay {

// Drawing pieces shared by the request lists, the account views and the statistics.

// Muted once approved; otherwise by whole days: 0 accent, 1–6 warning, 7+ danger.
QColor ageColor(const GitHubPullRequest &request, const QDateTime &now);
QColor ageColorForDays(qint64 days);

// A rounded pill with text (and an optional leading icon) whose left edge is at x,
// vertically centred in rect; returns its width.
struct PillStyle
{
    QColor text;
    QColor fill;
    QColor border = Qt::transparent;
    QFont font;
    char16_t icon = 0;
};
int pillWidth(const QString &text, const PillStyle &style);
int paintPill(QPainter &painter, int x, const QRect &rect, const QString &text,
              const PillStyle &style);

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

// Draws text left-aligned in rect, cut with an ellipsis when too wide; returns its width.
int paintElided(QPainter &painter, const QRect &rect, const QString &text, const QFont &font,
                const QColor &color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The text broken into lines of at most width pixels, at most maxLines of them; the last
// one is cut with an ellipsis when text is left over.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace quillbay
