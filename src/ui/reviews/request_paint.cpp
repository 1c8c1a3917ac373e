/*
 * Measures and draws the small marks of a review request: its CI status, the colour of its age and
 * the letters of its provider. The list badge and the header pill take colour and icon from the
 * same two lookups, so a state looks alike in both. Width, badge and pill all ask showsCi() first
 * and so agree on when there is nothing to show. No state is kept between calls.
 */
#include "ui/reviews/request_paint.h"

#include "state/inbox_statistics.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quillbay {

namespace {
constexpr qreal ciIconSize = 11;

// Cancelled and unknown both end in the muted colour. The callers ask showsCi() first, so in
// practice only cancelled gets that far.
QColor ciColor(CiState state)
{
    switch (state) {
    case CiState::pending:
        return theme::color::amber;
    case CiState::running:
        return theme::color::blue;
    case CiState::success:
        return theme::color::teal;
    case CiState::failure:
        return theme::color::error;
    case CiState::cancelled:
    case CiState::unknown:
        break;
    }
    return theme::color::muted;
}

char16_t ciIcon(CiState state)
{
    switch (state) {
    case CiState::pending:
        return theme::icon::hourglass;
    case CiState::running:
        return theme::icon::sync;
    case CiState::success:
        return theme::icon::checkCircleOutline;
    case CiState::failure:
        return theme::icon::cancelOutline;
    case CiState::cancelled:
    case CiState::unknown:
        break;
    }
    return theme::icon::removeCircleOutline;
}

// Shared by measuring and painting; with two different fonts the badge would no longer end at the
// right edge.
QFont ciFont()
{
    return theme::interfaceFont(11, QFont::DemiBold);
}

bool showsCi(const std::optional<CiStatus> &status)
{
    return status && status->state() != CiState::unknown;
}
} // namespace

QColor ageColorForDays(qint64 days)
{
    // Negative ages, from a date ahead of the clock, count as today.
    if (days <= 0)
        return theme::color::accent;
    if (days < 7)
        return theme::color::amber;
    return theme::color::error;
}

QColor ageColor(const ReviewRequest &request, const QDateTime &now)
{
    if (!inbox::isActionable(request))
        return theme::color::muted;
    return ageColorForDays(inbox::ageInWholeDays(request, now));
}

int ciBadgeWidth(const std::optional<CiStatus> &status)
{
    if (!showsCi(status))
        return 0;
    // Icon, a gap of 3 and the label: a label 40 wide gives 11 + 3 + 40 = 54.
    return int(ciIconSize) + 3 + QFontMetrics(ciFont()).horizontalAdvance(status->label());
}

void paintCiBadge(QPainter &painter, const QRect &rect, const std::optional<CiStatus> &status)
{
    if (!showsCi(status))
        return;
    const QColor color = ciColor(status->state());
    const int width = ciBadgeWidth(status);
    // QRect::right() is the last pixel inside, hence the 1. In a rect from 0 with width 200 it is
    // 199, so a badge of 54 starts at 146 and fills 146 to 199.
    const int left = rect.right() - width + 1;
    paintGlyph(painter, QRectF(left, rect.top(), ciIconSize, rect.height()),
               ciIcon(status->state()), ciIconSize, color);
    painter.save();
    painter.setFont(ciFont());
    painter.setPen(color);
    // This box is as wide as the whole badge and so reaches past rect, but the left-aligned label
    // still ends at its edge.
    painter.drawText(QRect(left + int(ciIconSize) + 3, rect.top(), width, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, status->label());
    painter.restore();
}

std::optional<CiHeaderPill> ciHeaderPill(const std::optional<CiStatus> &status)
{
    if (!showsCi(status))
        return std::nullopt;
    const QColor color = ciColor(status->state());
    PillStyle style{color, theme::color::withAlpha(color, 0.12),
                    theme::color::withAlpha(color, 0.4), theme::interfaceFont(10, QFont::DemiBold),
                    ciIcon(status->state())};
    return CiHeaderPill{QStringLiteral("CI · ") + status->label(), style};
}

int paintProviderBadge(QPainter &painter, const QRect &rect, ProviderType provider, qreal pixelSize)
{
    // Any provider other than GitLab is drawn as "GH".
    const bool gitlab = provider == ProviderType::gitlab;
    const QFont font = theme::codeFont(pixelSize, QFont::ExtraBold);
    const QString text = gitlab ? QStringLiteral("GL") : QStringLiteral("GH");
    painter.save();
    painter.setFont(font);
    painter.setPen(gitlab ? theme::color::gitlab : theme::color::github);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
    // Measured from the font itself, since restore() has already given the painter its old one
    // back.
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace quillbay
