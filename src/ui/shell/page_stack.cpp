/*
 * A hash from key to widget decides whether showPage builds or reuses a page.
 */
#include "ui/shell/page_stack.h"

namespace quillbay {

PageStack::PageStack(QWidget *parent)
    : QStackedWidget(parent)
{
    // The hints depend on the current page, so the parent layout must ask again after a switch.
    connect(this, &QStackedWidget::currentChanged, this, &QWidget::updateGeometry);
}

QWidget *PageStack::showPage(int key, const Factory &create)
{
    QWidget *page = m_pages.value(key);
    if (!page) {
        page = create(this);
        // The empty page is stored too, so this key's factory is not called again.
        if (!page)
            page = new QWidget(this);
        m_pages.insert(key, page);
        addWidget(page);
    }
    setCurrentWidget(page);
    return page;
}

QSize PageStack::sizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->sizeHint() : QSize();
}

QSize PageStack::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->minimumSizeHint() : QSize();
}

} // namespace quillbay
