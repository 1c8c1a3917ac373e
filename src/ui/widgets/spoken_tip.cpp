/*
 * Gives a widget an HTML-escaped tooltip and the same text unescaped as its accessible name.
 */
#include "ui/widgets/spoken_tip.h"

#include <QString>
#include <QWidget>

namespace quillbay {

void setSpokenTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(text.toHtmlEscaped());
    widget->setAccessibleName(text);
}

} // namespace quillbay
