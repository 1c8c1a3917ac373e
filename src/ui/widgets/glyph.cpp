/*
 * Draws icon-font characters, either straight onto a painter or into a pixmap for a QIcon. The
 * icon route goes through the same painting function in its filled style.
 */
#include "ui/widgets/glyph.h"

#include "ui/widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace quillbay {

void paintGlyph(QPainter &painter, const QRectF &rect, char16_t codepoint, qreal pixelSize,
                const QColor &color, GlyphStyle style)
{
    const QFont font = theme::iconFont(pixelSize);
    const QString text = theme::icon::text(codepoint);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (style == GlyphStyle::filled) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignCenter, text);
    } else {
        QPainterPath path;
        path.addText(0, 0, font, text);
        const QRectF bounds = path.boundingRect();
        // The path was laid out at the origin, so it is moved by its real outline's centre, which
        // centres the visible shape rather than the font's line box.
        path.translate(rect.center() - bounds.center());
        // The stroke grows with the glyph: 2 pixels at size 24, and never under 1.
        painter.setPen(QPen(color, qMax(1.0, pixelSize / 12.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

QIcon glyphIcon(char16_t codepoint, qreal pixelSize, const QColor &color)
{
    const int side = qCeil(pixelSize);
    QPixmap pixmap(side * 2, side * 2); // drawn at twice the size for high-DPI screens
    // With this ratio the painter works in logical units, so the rectangle below is side, not side
    // * 2.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, side, side), codepoint, pixelSize, color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace quillbay
