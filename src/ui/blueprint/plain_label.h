#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace quillbay {

// A label that shows its text as given (never as rich text), in a colour.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
                   bool wrap = false);
void recolor(QLabel *label, const QColor &color);

} // namespace quillbay
