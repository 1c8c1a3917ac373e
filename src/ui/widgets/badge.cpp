/*
 * Measures and paints a count pill. Both functions use the same bold 10-pixel font, so a rectangle
 * made with the measured width fits the number.
 */
#include "ui/widgets/badge.h"

#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quillbay {

int badgeWidth(int count)
{
    const QFontMetrics metrics(theme::interfaceFont(10, QFont::Bold));
    // Five pixels of room on each side, but at least 16 in all: a number 6 wide gives 16, one 18
    // wide gives 28.
    return qMax(16, metrics.horizontalAdvance(QString::number(count)) + 10);
}

void paintBadge(QPainter &painter, const QRect &rect, int count)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color::error);
    painter.drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    painter.setFont(theme::interfaceFont(10, QFont::Bold));
    painter.setPen(theme::color::white);
    painter.drawText(rect, Qt::AlignCenter, QString::number(count));
    painter.restore();
}

} // namespace quillbay
