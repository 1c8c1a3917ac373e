/*
 * Lays out the main window below a fixed title bar in one of three modes: normal, compact or
 * review. Title bar signals and page choices change a few state fields, and rebuild then replaces
 * the whole content widget to match them. What must outlive a rebuild, such as the page and the
 * review badge, is therefore kept in the shell and applied again to the new navigation. Mode
 * changes first resize the window and take effect only if that succeeds.
 */
#include "ui/desktop_shell.h"

#include "state/locale_state.h"
#include "state/state_context.h"
#include "ui/nav_sidebar.h"
#include "ui/tab_bar.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/window_control.h"

#include <QBoxLayout>
#include <QPainter>

namespace quillbay {

namespace {

const QSize reviewModeSize(1100, 700);
const QSize reviewModeMinimum(700, 500);
const QSize compactSize(400, 120);
const QSize compactMinimum(300, 90);
const QSize normalMinimum(300, 200);
const QSize defaultNormalSize(400, 580);

QWidget *verticalDivider(QWidget *parent)
{
    auto *divider = new QWidget(parent);
    divider->setFixedWidth(1);
    // A plain child widget paints no background by default; without this the palette colour would
    // not show.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, theme::color::border);
    divider->setPalette(palette);
    return divider;
}

QVBoxLayout *column(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

DesktopShell::DesktopShell(StateContext &context, WindowControl &window, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_locale(context.get<LocaleState>())
    , m_window(window)
    , m_titleBar(new TitleBar(m_locale, window, this))
{
    m_window.setOpacity(1.0);
    column(this)->addWidget(m_titleBar);

    connect(m_titleBar, &TitleBar::alwaysOnTopToggled, this, &DesktopShell::toggleAlwaysOnTop);
    connect(m_titleBar, &TitleBar::compactToggled, this, &DesktopShell::toggleCompact);
    connect(m_titleBar, &TitleBar::reviewModeToggled, this, &DesktopShell::toggleFullMode);
    connect(m_titleBar, &TitleBar::settingsToggled, this, &DesktopShell::toggleSettings);
    connect(&m_locale, &LocaleState::changed, this, &DesktopShell::retranslate);

    rebuild();
    bindShellIndicators(context, *this);
}

void DesktopShell::toggleAlwaysOnTop()
{
    m_alwaysOnTop = !m_alwaysOnTop;
    m_window.setAlwaysOnTop(m_alwaysOnTop);
    syncTitleBar();
}

// Ignored in compact mode, as toggleCompact is in review mode: each of the two is entered from
// normal mode, so they can share m_savedSize. If a window call fails, the mode flag and the
// content stay as they were.
void DesktopShell::toggleFullMode()
{
    if (m_compact)
        return;
    if (!m_reviewMode) {
        m_savedSize = m_window.size();
        if (!m_window.setMinimumSize(reviewModeMinimum) || !m_window.setSize(reviewModeSize))
            return;
    } else {
        // A saved width above 600 is not restored: 900 x 700 gives 400 x 580, while 600 x 700
        // comes back as it was.
        const QSize target = m_savedSize.width() > 600 ? defaultNormalSize : m_savedSize;
        if (!m_window.setSize(target) || !m_window.setMinimumSize(normalMinimum))
            return;
    }
    m_reviewMode = !m_reviewMode;
    rebuild();
}

void DesktopShell::toggleCompact()
{
    if (m_reviewMode)
        return;
    if (!m_compact) {
        m_savedSize = m_window.size();
        // The minimum goes down first, because the compact height of 120 lies below the normal
        // minimum of 200.
        if (!m_window.setMinimumSize(compactMinimum) || !m_window.setSize(compactSize))
            return;
    } else {
        // On the way back the window grows first, and the higher minimum follows.
        if (!m_window.setSize(m_savedSize) || !m_window.setMinimumSize(normalMinimum))
            return;
    }
    m_compact = !m_compact;
    rebuild();
}

// Compact mode lays out the same content either way, so there only the title bar reflects the
// change.
void DesktopShell::toggleSettings()
{
    m_settingsOpen = !m_settingsOpen;
    rebuild();
}

void DesktopShell::selectPage(int page)
{
    // buildReviewMode uses the page as an index into a table of six views, so nothing outside 0 to
    // 5 may be stored.
    if (page < 0 || page > 5)
        return;
    m_page = page;
    rebuild();
}

void DesktopShell::setReviewBadge(int count)
{
    // Stored even if no navigation exists, so that rebuild can pass it to the next one.
    m_reviewBadge = count;
    if (m_sidebar)
        m_sidebar->setReviewBadge(count);
    if (m_tabBar)
        m_tabBar->setReviewBadge(count);
}

void DesktopShell::setTitle(const QString &title)
{
    m_titleBar->dragArea()->setTitle(title);
}

void DesktopShell::setStatusDot(QWidget *dot)
{
    m_titleBar->dragArea()->setStatusDot(dot);
}

void DesktopShell::setUpdateChip(QWidget *chip)
{
    m_titleBar->setUpdateChip(chip);
}

void DesktopShell::syncTitleBar()
{
    m_titleBar->setStates(m_alwaysOnTop, m_compact, m_reviewMode, m_settingsOpen);
}

// Reaches the navigation that the current mode has: the sidebar in review mode, the tab bar in the
// other two.
void DesktopShell::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    if (m_sidebar)
        m_sidebar->setStrings(strings);
    if (m_tabBar)
        m_tabBar->setStrings(strings);
}

// Runs after each change of mode, page or settings. Strings and badge come last, since they go to
// the navigation that the build methods have just created.
void DesktopShell::rebuild()
{
    syncTitleBar();
    // Both belong to the old content. Cleared here, they can't dangle when the new mode creates
    // only one of them.
    m_sidebar = nullptr;
    m_tabBar = nullptr;
    if (m_content)
        m_content->deleteLater();
    m_content = m_compact ? buildCompactMode() : m_reviewMode ? buildReviewMode()
                                                             : buildNormalMode();
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content, 1);
    retranslate();
    setReviewBadge(m_reviewBadge);
}

// If no widget is created for the view, a stretch takes its share of the space, so the widgets
// above keep their place at the top. Without a stretch factor nothing is added.
void DesktopShell::addView(QBoxLayout *layout, ShellView view, QWidget *parent, int stretch)
{
    if (QWidget *widget = createShellView(view, m_context, parent))
        layout->addWidget(widget, stretch);
    else if (stretch > 0)
        layout->addStretch(stretch);
}

TabBar *DesktopShell::makeTabBar(QWidget *parent)
{
    auto *tabBar = new TabBar(parent);
    // Set before the signal is connected, so the initial selection cannot lead to selectPage and
    // another rebuild.
    tabBar->setSelectedPage(m_page);
    connect(tabBar, &TabBar::pageSelected, this, &DesktopShell::selectPage);
    return tabBar;
}

QWidget *DesktopShell::buildReviewMode()
{
    auto *content = new QWidget(this);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new FullNavSidebar(content);
    m_sidebar->setSelectedPage(m_page);
    connect(m_sidebar, &FullNavSidebar::pageSelected, this, &DesktopShell::selectPage);
    row->addWidget(m_sidebar);
    row->addWidget(verticalDivider(content));

    auto *main = new QWidget(content);
    QVBoxLayout *mainColumn = column(main);
    // Settings go above the page: the repository picker on page 0, the accounts on pages 1 and 2,
    // and nothing on the others.
    if (m_settingsOpen) {
        if (m_page == 0)
            addView(mainColumn, ShellView::repoPicker, main);
        else if (m_page == 1 || m_page == 2)
            addView(mainColumn, ShellView::accountsSettings, main);
    }
    // Indexed by page number, so the order must match the pages of the sidebar.
    static const ShellView pages[] = {ShellView::fullQualityLayout,  ShellView::fullModeLayout,
                                      ShellView::fullStatsLayout,    ShellView::fullTrainingLayout,
                                      ShellView::blueprintTab,       ShellView::batchReviewPanel};
    addView(mainColumn, pages[m_page], main, 1);
    row->addWidget(main, 1);
    return content;
}

QWidget *DesktopShell::buildNormalMode()
{
    auto *content = new QWidget(this);
    QVBoxLayout *layout = column(content);
    m_tabBar = makeTabBar(content);
    layout->addWidget(m_tabBar);
    // The account switcher gives way to the account settings when those are open.
    if (!m_settingsOpen && (m_page == 1 || m_page == 2 || m_page == 5))
        addView(layout, ShellView::accountSwitcher, content);
    // Page 0 gets the repository picker and page 4 nothing; pages 1, 2, 3 and 5 get the account
    // settings.
    if (m_settingsOpen) {
        if (m_page == 0)
            addView(layout, ShellView::repoPicker, content);
        else if (m_page != 4)
            addView(layout, ShellView::accountsSettings, content);
    }
    if (m_page == 0)
        addView(layout, ShellView::qualityErrorBanner, content);
    switch (m_page) {
    case 0:
        addView(layout, ShellView::qualityMainContent, content, 1);
        break;
    case 1:
        addView(layout, ShellView::normalReviewPane, content, 1);
        break;
    case 2:
        addView(layout, ShellView::statsDashboard, content, 1);
        break;
    case 3:
        addView(layout, ShellView::trainingTab, content, 1);
        break;
    case 4:
        addView(layout, ShellView::blueprintTab, content, 1);
        break;
    default:
        layout->addStretch(1); // the batch page has no normal-mode view
        break;
    }
    return content;
}

QWidget *DesktopShell::buildCompactMode()
{
    auto *content = new QWidget(this);
    QVBoxLayout *layout = column(content);
    m_tabBar = makeTabBar(content);
    layout->addWidget(m_tabBar);
    // Page 0 has its own compact view; pages 1 to 5 share the review one.
    addView(layout, m_page == 0 ? ShellView::qualityCompact : ShellView::reviewCompact, content,
            1);
    return content;
}

void DesktopShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::color::pageBackground);
}

} // namespace quillbay
