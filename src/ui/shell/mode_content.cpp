/*
 * Builds the navigation, settings slot and page stack of one window mode and switches them to a
 * requested page. The constructor picks the sidebar or the column layout, and the parts a mode
 * lacks stay null, which the later methods test for. A click in the navigation only emits
 * pageSelected; the display changes when the owner answers with showPage. That call updates the
 * selection, settings and extras before it brings up the page view.
 */
#include "ui/shell/mode_content.h"

#include "ui/shell/nav_sidebar.h"
#include "ui/shell/page_registry.h"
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

// Page views of the normal and review modes are keyed apart from the compact summaries.
constexpr int pageViewKeys = 1000;

} // namespace

ModeContent::ModeContent(WindowMode mode, const PageRegistry &pages, StateContext &context,
                         SharedView sharedView, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_registry(pages)
    , m_context(context)
    , m_sharedView(std::move(sharedView))
{
    if (mode == WindowMode::review)
        buildReviewMode();
    else
        buildColumnMode();
    // Comes after the navigation is built, so that a count delivered during binding finds a place
    // to go.
    bindBadges();
}

void ModeContent::buildReviewMode()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new FullNavSidebar(m_registry, this);
    connect(m_sidebar, &FullNavSidebar::pageSelected, this, &ModeContent::pageSelected);
    row->addWidget(m_sidebar);
    row->addWidget(makeDivider(this, Qt::Vertical));

    auto *main = new QWidget(this);
    QVBoxLayout *mainColumn = column(main);
    // The slot is kept as a layout; its parent widget is the strip that placeSettings shows or
    // hides as a whole.
    m_settingsSlot = column(new QWidget(main));
    mainColumn->addWidget(m_settingsSlot->parentWidget());
    m_pages = new PageStack(main);
    mainColumn->addWidget(m_pages, 1);
    row->addWidget(main, 1);
}

void ModeContent::buildColumnMode()
{
    QVBoxLayout *layout = column(this);
    m_tabBar = new TabBar(m_registry, this);
    connect(m_tabBar, &TabBar::pageSelected, this, &ModeContent::pageSelected);
    layout->addWidget(m_tabBar);
    // Compact mode gets none of these, so its settings slot stays null and placeSettings returns
    // at once. The order of the calls is the order on screen, from the account switcher down to
    // the quality banner.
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

void ModeContent::bindBadges()
{
    for (const PageDescription &page : m_registry.pages()) {
        if (!page.badge)
            continue;
        // The page id is captured by value because the callback runs with later counts, long after
        // the loop variable is gone.
        page.badge(m_context, this, [this, id = page.id](int count) {
            if (m_sidebar)
                m_sidebar->setBadge(id, count);
            if (m_tabBar)
                m_tabBar->setBadge(id, count);
        });
    }
}

QWidget *ModeContent::createHolder(ShellView view)
{
    // The view may hide itself; the holder is what this mode shows or hides.
    auto *holder = new QWidget(this);
    QVBoxLayout *layout = column(holder);
    if (QWidget *widget = createShellView(view, m_context, holder))
        layout->addWidget(widget);
    return holder;
}

// In normal and review mode each page has its own key, for example 1002 for a page numbered 2. In
// compact mode the key is the number of the compact view, so pages that name the same summary
// share one widget. An unregistered page gets the key of no view there.
int ModeContent::viewKey(ShellPage page) const
{
    if (m_mode != WindowMode::compact)
        return pageViewKeys + int(page);
    const PageDescription *description = m_registry.find(page);
    return int(description ? description->compactView : ShellView::none);
}

QWidget *ModeContent::createPageView(ShellPage page, QWidget *parent) const
{
    const PageDescription *description = m_registry.find(page);
    if (!description)
        return nullptr;
    if (m_mode == WindowMode::compact)
        return createShellView(description->compactView, m_context, parent);
    const PageDescription::ViewFactory &factory =
        m_mode == WindowMode::review ? description->reviewView : description->normalView;
    // A page may lack a view for this mode. Calling an empty std::function would throw, so such a
    // page yields null instead.
    return factory ? factory(m_context, parent) : nullptr;
}

void ModeContent::showPage(ShellPage page, bool settingsOpen)
{
    if (m_sidebar)
        m_sidebar->setSelectedPage(page);
    if (m_tabBar)
        m_tabBar->setSelectedPage(page);
    const PageDescription *description = m_registry.find(page);
    placeSettings(description, settingsOpen);
    // The account switcher and the quality banner exist in normal mode only and are null
    // elsewhere.
    if (m_mode == WindowMode::normal)
        showNormalExtras(description, settingsOpen);
    m_pages->showPage(viewKey(page),
                      [this, page](QWidget *parent) { return createPageView(page, parent); });
}

QWidget *ModeContent::pageView(ShellPage page) const
{
    return m_pages->page(viewKey(page));
}

void ModeContent::placeSettings(const PageDescription *page, bool settingsOpen)
{
    if (!m_settingsSlot)
        return;
    ShellView wanted = ShellView::none;
    if (settingsOpen && page)
        wanted = m_mode == WindowMode::review ? page->reviewSettings : page->normalSettings;
    QWidget *shown = wanted == ShellView::none ? nullptr : m_sharedView(wanted);
    // Earlier settings views stay in the slot hidden, so returning to a page needs no new
    // placement. Views that moved to another mode are no longer in this layout.
    for (int i = 0; i < m_settingsSlot->count(); ++i) {
        QWidget *widget = m_settingsSlot->itemAt(i)->widget();
        if (widget && widget != shown)
            widget->hide();
    }
    if (shown) {
        // A shared view may still sit in another mode's slot. Adding it here gives it a new parent
        // and takes it out of the old layout. Qt hides a widget that changes parent, hence the
        // show below.
        if (shown->parentWidget() != m_settingsSlot->parentWidget())
            m_settingsSlot->addWidget(shown);
        shown->show();
    }
    // Without a settings view the strip is hidden too, so it takes no room above the page.
    m_settingsSlot->parentWidget()->setVisible(shown != nullptr);
}

void ModeContent::showNormalExtras(const PageDescription *page, bool settingsOpen)
{
    // Open settings replace the account switcher but leave the quality banner alone. An
    // unregistered page shows neither.
    m_accountSwitcher->setVisible(!settingsOpen && page && page->showsAccountSwitcher);
    m_qualityBanner->setVisible(page && page->showsQualityBanner);
}

} // namespace quillbay
