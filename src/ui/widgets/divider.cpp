/*
 * Makes a thin line from a frameless widget filled with the border colour.
 */
#include "ui/widgets/divider.h"

#include "ui/widgets/theme.h"

#include <QFrame>

namespace quillbay {

QWidget *makeDivider(QWidget *parent, Qt::Orientation orientation)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    // Without this the widget would not paint its palette's window colour and the line would stay
    // invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, theme::color::border);
    line->setPalette(palette);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

} // namespace quillbay
