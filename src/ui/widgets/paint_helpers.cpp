#include "ui/widgets/paint_helpers.h"

#include "state/inbox_statistics.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace quillbay {

namespace {
constexpr int pillPadding = 6;
constexpr int pillIconGap = 3;
constexpr qreal ciIconSize = 11;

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
    if (days <= 0)
        return theme::color::accent;
    if (days < 7)
        return theme::color::amber;
    return theme::color::error;
}

QColor ageColor(const GitHubPullRequest &request, const QDateTime &now)
{
    if (!inbox::isActionable(request))
        return theme::color::muted;
    return ageColorForDays(inbox::ageInWholeDays(request, now));
}

int pillWidth(const QString &text, const PillStyle &style)
{
    int width = QFontMetrics(style.font).horizontalAdvance(text) + 2 * pillPadding;
    if (style.icon)
        width += style.font.pixelSize() + pillIconGap;
    return width;
}

int paintPill(QPainter &painter, int x, const QRect &rect, const QString &text,
              const PillStyle &style)
{
    const int width = pillWidth(text, style);
    const int height = QFontMetrics(style.font).height() + 2;
    const QRect pill(x, rect.center().y() - height / 2, width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(style.border == Qt::transparent ? QPen(Qt::NoPen) : QPen(style.border, 1));
    painter.setBrush(style.fill);
    painter.drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), height / 2.0,
                            height / 2.0);
    int textX = pill.left() + pillPadding;
    if (style.icon) {
        const int size = style.font.pixelSize();
        paintGlyph(painter, QRectF(textX, pill.top(), size, pill.height()), style.icon, size,
                   style.text);
        textX += size + pillIconGap;
    }
    painter.setFont(style.font);
    painter.setPen(style.text);
    painter.drawText(QRect(textX, pill.top(), pill.right() - textX, pill.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
    return width;
}

int ciBadgeWidth(const std::optional<CiStatus> &status)
{
    if (!showsCi(status))
        return 0;
    return int(ciIconSize) + 3 + QFontMetrics(ciFont()).horizontalAdvance(status->label());
}

void paintCiBadge(QPainter &painter, const QRect &rect, const std::optional<CiStatus> &status)
{
    if (!showsCi(status))
        return;
    const QColor color = ciColor(status->state());
    const int width = ciBadgeWidth(status);
    const int left = rect.right() - width + 1;
    paintGlyph(painter, QRectF(left, rect.top(), ciIconSize, rect.height()),
               ciIcon(status->state()), ciIconSize, color);
    painter.save();
    painter.setFont(ciFont());
    painter.setPen(color);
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
    const bool gitlab = provider == ProviderType::gitlab;
    const QFont font = theme::codeFont(pixelSize, QFont::ExtraBold);
    const QString text = gitlab ? QStringLiteral("GL") : QStringLiteral("GH");
    painter.save();
    painter.setFont(font);
    painter.setPen(gitlab ? theme::color::gitlab : theme::color::github);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
    return QFontMetrics(font).horizontalAdvance(text);
}

int paintElided(QPainter &painter, const QRect &rect, const QString &text, const QFont &font,
                const QColor &color, Qt::Alignment alignment)
{
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0, rect.width()));
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::TextSingleLine, shown);
    painter.restore();
    return metrics.horizontalAdvance(shown);
}

QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList result;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return result;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (result.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = result.size() == maxLines - 1;
        if (last && line.textStart() + line.textLength() < text.size()) {
            result.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        result.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

} // namespace quillbay
