/*
 * Arranges child widgets in rows by their size hints. One routine does both measuring and placing,
 * so the height reported for a width matches the layout made at that width. Resizes and layout
 * requests from children trigger a new placement.
 */
#include "ui/widgets/flow_area.h"

#include <QEvent>

namespace quillbay {

namespace {

constexpr int columnGap = 6;
constexpr int rowGap = 4;

} // namespace

FlowArea::FlowArea(QWidget *parent, Qt::Alignment alignment)
    : QWidget(parent)
    , m_alignment(alignment)
{}

QSize FlowArea::sizeHint() const
{
    if (!(m_alignment & Qt::AlignRight))
        return {width(), place(width(), false)};
    // Children 40, 50 and 60 wide add up to 168 with a gap after each; taking the last gap off
    // gives 162. With no children the result is held at 0.
    int oneRow = 0;
    for (QWidget *child : shownChildren())
        oneRow += child->sizeHint().width() + columnGap;
    oneRow = qMax(0, oneRow - columnGap);
    return {oneRow, place(oneRow, false)};
}

QSize FlowArea::minimumSizeHint() const
{
    if (!(m_alignment & Qt::AlignRight))
        return QWidget::minimumSizeHint();
    int widest = 0;
    for (QWidget *child : shownChildren())
        widest = qMax(widest, child->sizeHint().width());
    return {widest, place(widest, false)};
}

bool FlowArea::event(QEvent *event)
{
    // A child shown, hidden or given a new text asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void FlowArea::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

void FlowArea::relayout()
{
    // Tells the parent layout that the hints may have changed, then places the children at the
    // present width, as no resize need follow.
    updateGeometry();
    place(width(), true);
}

QList<QWidget *> FlowArea::shownChildren() const
{
    QList<QWidget *> shown;
    // Before the area is first shown every child counts as hidden; only an explicit hide
    // keeps one out.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden() || !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            shown.append(child);
    return shown;
}

// Returns the height needed at this width; the children move only when apply is set.
int FlowArea::place(int width, bool apply) const
{
    const bool right = m_alignment & Qt::AlignRight;
    int y = 0;
    QList<QWidget *> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto finishRow = [&] {
        int x = right ? width - rowWidth : 0;
        for (QWidget *child : std::as_const(row)) {
            const QSize size = child->sizeHint();
            if (apply)
                child->setGeometry(x, y, size.width(), size.height());
            x += size.width() + columnGap;
        }
    };
    for (QWidget *child : shownChildren()) {
        const QSize size = child->sizeHint();
        // At width 100, children 40 and 50 wide fill 96, so a third of 20 starts a new row. A
        // row's first child is never wrapped, even if it is too wide.
        if (!row.isEmpty() && rowWidth + columnGap + size.width() > width) {
            finishRow();
            y += rowHeight + rowGap;
            row.clear();
            rowWidth = 0;
            rowHeight = 0;
        }
        rowWidth += (row.isEmpty() ? 0 : columnGap) + size.width();
        rowHeight = qMax(rowHeight, size.height());
        row.append(child);
    }
    // The loop finishes a row only when the next one starts, so the last is still open here.
    finishRow();
    return y + rowHeight;
}

} // namespace quillbay
