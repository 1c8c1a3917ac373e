#include "ui/widgets/tab_chain.h"

#include <QWidget>

namespace quillbay {

namespace {

// The part itself and its descendants that Tab can reach, in the current chain order.
QList<QWidget *> focusableIn(QWidget *part)
{
    QList<QWidget *> found;
    if (part->focusPolicy() & Qt::TabFocus)
        found << part;
    for (QWidget *next = part->nextInFocusChain(); next != part; next = next->nextInFocusChain())
        if (part->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && !next->focusProxy())
            found << next;
    return found;
}

} // namespace

void orderTabChain(const QList<QWidget *> &parts)
{
    QList<QWidget *> chain;
    for (QWidget *part : parts)
        chain << focusableIn(part);
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

} // namespace quillbay
