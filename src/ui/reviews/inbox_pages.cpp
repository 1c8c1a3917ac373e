/*
 * Holds the five pages of an inbox list view in one stacked layout and decides which is on top.
 * The position of a page in m_widgets ties it to its InboxPage value, in both directions.
 * showPlaceholder() picks a placeholder from the review state and tells its caller whether one was
 * shown.
 */
#include "ui/reviews/inbox_pages.h"

#include "state/review_state.h"
#include "ui/widgets/widget_kit.h"

namespace quillbay {

InboxPages::InboxPages(QWidget *owner)
    : m_layout(new QStackedLayout(owner))
{}

void InboxPages::setPages(QWidget *noAccounts, QWidget *loading, QWidget *empty,
                          Placeholder *failed, QWidget *content)
{
    failed->setErrorStyle(true);
    // Same order as InboxPage, whose value is the index: failed is 3, so the failure page must
    // stay fourth.
    m_widgets = {noAccounts, loading, empty, failed, content};
    for (QWidget *widget : m_widgets)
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

bool showPlaceholder(InboxPages &pages, Placeholder &failed, const ReviewState &state,
                     bool nothingListed, bool waitingForList)
{
    if (!state.isConfigured()) {
        pages.show(InboxPage::noAccounts);
        return true;
    }
    // Tested before loading, so a failure wins when both hold.
    if (const auto &error = state.inbox().error(); error && nothingListed) {
        failed.setText(*error);
        pages.show(InboxPage::failed);
        return true;
    }
    if (state.isLoading() && waitingForList) {
        pages.show(InboxPage::loading);
        return true;
    }
    if (nothingListed) {
        pages.show(InboxPage::empty);
        return true;
    }
    // The page is left as it was; showing the content is up to the caller.
    return false;
}

} // namespace quillbay
