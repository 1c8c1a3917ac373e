#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace quillbay {

// Drawing pieces shared by painted lists and headers.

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

// Draws text left-aligned in rect, cut with an ellipsis when too wide; returns its width.
int paintElided(QPainter &painter, const QRect &rect, const QString &text, const QFont &font,
                const QColor &color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The text broken into lines of at most width pixels, at most maxLines of them; the last
// one is cut with an ellipsis when text is left over.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace quillbay
