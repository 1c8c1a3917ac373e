#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace quillbay {

enum class GlyphStyle { filled, outlined };

// Paints one icon-font glyph centred in rect; the outlined style strokes its contour.
void paintGlyph(QPainter &painter, const QRectF &rect, char16_t codepoint, qreal pixelSize,
                const QColor &color, GlyphStyle style = GlyphStyle::filled);

// The glyph as an icon for buttons and menus.
QIcon glyphIcon(char16_t codepoint, qreal pixelSize, const QColor &color);

} // namespace quillbay
