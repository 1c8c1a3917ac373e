#include "ui/widgets/flow_area.h"

namespace quillbay {

void FlowArea::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

void FlowArea::relayout()
{
    updateGeometry();
    place(width(), true);
}

int FlowArea::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        const QSize size = child->sizeHint();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + 4;
            rowHeight = 0;
        }
        if (apply)
            child->setGeometry(x, y, size.width(), size.height());
        x += size.width() + 6;
        rowHeight = qMax(rowHeight, size.height());
    }
    return y + rowHeight;
}

} // namespace quillbay
