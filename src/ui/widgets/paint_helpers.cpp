/*
 * Measures and paints pills, draws shortened single lines and breaks text into a limited number of
 * lines. Painting functions save and restore the painter and return the width used, so a caller
 * can place the next piece beside it.
 */
#include "ui/widgets/paint_helpers.h"

#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace quillbay {

namespace {
constexpr int pillPadding = 6;
constexpr int pillIconGap = 3;
} // namespace

int pillWidth(const QString &text, const PillStyle &style)
{
    // Text 30 wide in a 10-pixel font takes 42, or 55 with an icon. The font must be sized in
    // pixels, because pixelSize() is -1 for one sized in points.
    int width = QFontMetrics(style.font).horizontalAdvance(text) + 2 * pillPadding;
    if (style.icon)
        width += style.font.pixelSize() + pillIconGap;
    return width;
}

int paintPill(QPainter &painter, int x, const QRect &rect, const QString &text,
              const PillStyle &style)
{
    // Taken from the same function callers measure with, so reserved and painted widths agree.
    const int width = pillWidth(text, style);
    const int height = QFontMetrics(style.font).height() + 2;
    const QRect pill(x, rect.center().y() - height / 2, width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(style.border == Qt::transparent ? QPen(Qt::NoPen) : QPen(style.border, 1));
    painter.setBrush(style.fill);
    // The half-pixel inset puts the centre of the one-pixel border on whole pixels, which keeps it
    // sharp and inside the pill.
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

int paintElided(QPainter &painter, const QRect &rect, const QString &text, const QFont &font,
                const QColor &color, Qt::Alignment alignment)
{
    const QFontMetrics metrics(font);
    // A negative width, as from a row with no room left, counts as 0.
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
    // Lines are made until the text or the limit runs out. An invalid line means that no text is
    // left.
    while (result.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = result.size() == maxLines - 1;
        // On the last allowed line everything from its start is elided, not just the part that
        // fits. With two lines allowed, 100 characters and a second line starting at 40,
        // characters 40 to 99 go in, so the ellipsis shows that more follows.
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
