/*
 * Keeps a row of page buttons in step with the language, the selected page and the counts. Derived
 * classes hand over their buttons through addEntry, which puts each into the group, for selection,
 * and into a list, for labels and badges. The group's pageSelected signal is passed on as the
 * widget's own.
 */
#include "ui/shell/page_navigation.h"

#include "ui/shell/page_button_group.h"
#include "ui/shell/page_registry.h"
#include "ui/widgets/theme.h"

#include <QPainter>

namespace quillbay {

PageButton::PageButton(ShellPage page, QWidget *parent)
    : QAbstractButton(parent)
    , m_page(page)
{
    setCursor(Qt::PointingHandCursor);
}

void PageButton::setBadge(int count)
{
    // A count can change the size hint, so the layout has to ask again besides the repaint.
    m_badge = count;
    updateGeometry();
    update();
}

PageNavigation::PageNavigation(const PageRegistry &pages, QWidget *parent)
    : QWidget(parent)
    , m_registry(pages)
    , m_group(new PageButtonGroup(this))
{
    connect(m_group, &PageButtonGroup::pageSelected, this, &PageNavigation::pageSelected);
}

void PageNavigation::addEntry(PageButton *button)
{
    m_group->addButton(button, button->page());
    m_entries.append(button);
}

void PageNavigation::setStrings(const AppStrings &strings)
{
    // An entry whose page the registry does not know keeps the text it has.
    for (PageButton *entry : std::as_const(m_entries))
        if (const PageDescription *page = m_registry.find(entry->page()))
            entry->setText(page->label(strings));
}

void PageNavigation::setSelectedPage(ShellPage page)
{
    m_group->select(page);
}

void PageNavigation::setBadge(ShellPage page, int count)
{
    for (PageButton *entry : std::as_const(m_entries))
        if (entry->page() == page)
            entry->setBadge(count);
}

void PageNavigation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::color::white);
}

} // namespace quillbay
