#include "ui/reviews/inbox_pages.h"

namespace quillbay {

InboxPages::InboxPages(QWidget *owner)
    : m_layout(new QStackedLayout(owner))
{}

void InboxPages::add(InboxPage page, QWidget *widget)
{
    m_widgets[size_t(page)] = widget;
    m_layout->addWidget(widget);
}

void InboxPages::show(InboxPage page)
{
    m_layout->setCurrentWidget(m_widgets[size_t(page)]);
}

InboxPage InboxPages::current() const
{
    for (size_t i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i] == m_layout->currentWidget())
            return InboxPage(i);
    }
    return InboxPage::content;
}

} // namespace quillbay
