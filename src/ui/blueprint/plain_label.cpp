/*
 * Creates labels that show their text literally and colours them through a style sheet; plainLabel
 * leaves the colour to recolor, which replaces any style sheet set on the label before.
 */
#include "ui/blueprint/plain_label.h"

#include <QLabel>

namespace quillbay {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
                   bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    recolor(label, color);
    return label;
}

void recolor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
}

} // namespace quillbay
