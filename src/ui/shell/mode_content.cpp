#include "ui/shell/mode_content.h"

#include "ui/shell/nav_sidebar.h"
#include "ui/shell/page_stack.h"
#include "ui/shell/shell_views.h"
#include "ui/shell/tab_bar.h"
#include "ui/widgets/divider.h"

#include <QBoxLayout>

namespace quillbay {

namespace {

QVBoxLayout *column(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

bool isInboxPage(ShellPage page)
{
    return page == ShellPage::reviews || page == ShellPage::statistics;
}

} // namespace

ModeContent::ModeContent(WindowMode mode, StateContext &context, SharedView sharedView,
                         QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_context(context)
    , m_sharedView(std::move(sharedView))
{
    if (mode == WindowMode::review)
        buildReviewMode();
    else
        buildColumnMode();
}

void ModeContent::buildReviewMode()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new FullNavSidebar(this);
    connect(m_sidebar, &FullNavSidebar::pageSelected, this, &ModeContent::pageSelected);
    row->addWidget(m_sidebar);
    row->addWidget(makeDivider(this, Qt::Vertical));

    auto *main = new QWidget(this);
    QVBoxLayout *mainColumn = column(main);
    m_settingsSlot = column(new QWidget(main));
    mainColumn->addWidget(m_settingsSlot->parentWidget());
    m_pages = new PageStack(main);
    mainColumn->addWidget(m_pages, 1);
    row->addWidget(main, 1);
}

void ModeContent::buildColumnMode()
{
    QVBoxLayout *layout = column(this);
    m_tabBar = new TabBar(this);
    connect(m_tabBar, &TabBar::pageSelected, this, &ModeContent::pageSelected);
    layout->addWidget(m_tabBar);
    if (m_mode == WindowMode::normal) {
        m_accountSwitcher = createHolder(ShellView::accountSwitcher);
        layout->addWidget(m_accountSwitcher);
        m_settingsSlot = column(new QWidget(this));
        layout->addWidget(m_settingsSlot->parentWidget());
        m_qualityBanner = createHolder(ShellView::qualityErrorBanner);
        layout->addWidget(m_qualityBanner);
    }
    m_pages = new PageStack(this);
    layout->addWidget(m_pages, 1);
}

QWidget *ModeContent::createView(ShellView view, QWidget *parent) const
{
    return createShellView(view, m_context, parent);
}

QWidget *ModeContent::createHolder(ShellView view)
{
    // The view may hide itself; the holder is what this mode shows or hides.
    auto *holder = new QWidget(this);
    QVBoxLayout *layout = column(holder);
    if (QWidget *widget = createView(view, holder))
        layout->addWidget(widget);
    return holder;
}

ShellView ModeContent::pageViewFor(ShellPage page) const
{
    if (m_mode == WindowMode::compact)
        return page == ShellPage::quality ? ShellView::qualityCompact : ShellView::reviewCompact;
    const bool review = m_mode == WindowMode::review;
    switch (page) {
    case ShellPage::quality:
        return review ? ShellView::fullQualityLayout : ShellView::qualityMainContent;
    case ShellPage::reviews:
        return review ? ShellView::fullModeLayout : ShellView::normalReviewPane;
    case ShellPage::statistics:
        return review ? ShellView::fullStatsLayout : ShellView::statsDashboard;
    case ShellPage::training:
        return review ? ShellView::fullTrainingLayout : ShellView::trainingTab;
    case ShellPage::blueprint:
        return ShellView::blueprintTab;
    case ShellPage::batch:
        // The batch page has no normal-mode view.
        return review ? ShellView::batchReviewPanel : ShellView::none;
    }
    return ShellView::none;
}

void ModeContent::showPage(ShellPage page, bool settingsOpen)
{
    if (m_sidebar)
        m_sidebar->setSelectedPage(page);
    if (m_tabBar)
        m_tabBar->setSelectedPage(page);
    placeSettings(page, settingsOpen);
    if (m_mode == WindowMode::normal)
        showNormalExtras(page, settingsOpen);
    const ShellView view = pageViewFor(page);
    m_pages->showPage(int(view), [this, view](QWidget *parent) {
        return view == ShellView::none ? nullptr : createView(view, parent);
    });
}

QWidget *ModeContent::pageView(ShellPage page) const
{
    return m_pages->page(int(pageViewFor(page)));
}

void ModeContent::placeSettings(ShellPage page, bool settingsOpen)
{
    if (!m_settingsSlot)
        return;
    ShellView wanted = ShellView::none;
    if (settingsOpen) {
        if (page == ShellPage::quality)
            wanted = ShellView::repoPicker;
        else if (m_mode == WindowMode::review ? isInboxPage(page) : page != ShellPage::blueprint)
            wanted = ShellView::accountsSettings;
    }
    QWidget *shown = wanted == ShellView::none ? nullptr : m_sharedView(wanted);
    for (int i = 0; i < m_settingsSlot->count(); ++i) {
        QWidget *widget = m_settingsSlot->itemAt(i)->widget();
        if (widget && widget != shown)
            widget->hide();
    }
    if (shown) {
        if (shown->parentWidget() != m_settingsSlot->parentWidget())
            m_settingsSlot->addWidget(shown);
        shown->show();
    }
    m_settingsSlot->parentWidget()->setVisible(shown != nullptr);
}

void ModeContent::showNormalExtras(ShellPage page, bool settingsOpen)
{
    m_accountSwitcher->setVisible(!settingsOpen && (isInboxPage(page) || page == ShellPage::batch));
    m_qualityBanner->setVisible(page == ShellPage::quality);
}

} // namespace quillbay
