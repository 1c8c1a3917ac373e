/*
 * Holds the window's mode, page and settings flags and shows the content that fits them. Title bar
 * signals and page selections change a flag and then go through showContent, which updates the
 * title bar, creates the mode's content on its first visit and shows the page in it. Compact and
 * review mode exclude each other, so the way between them leads through normal mode. Settings
 * views are kept here and lent to whichever mode is shown.
 */
#include "ui/shell/desktop_shell.h"

#include "state/locale_state.h"
#include "state/review_notifier.h"
#include "state/state_context.h"
#include "ui/shell/nav_sidebar.h"
#include "ui/shell/page_registry.h"
#include "ui/shell/page_stack.h"
#include "ui/shell/settings_save_banner.h"
#include "ui/shell/shell_views.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/window_control.h"
#include "ui/widgets/theme.h"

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

} // namespace

DesktopShell::DesktopShell(StateContext &context, WindowControl &window, QWidget *parent)
    : DesktopShell(context, window, PageRegistry::standard(), parent)
{}

// The registry, context and window control are kept by reference and must outlive the shell. The
// title bar is built from m_locale, so that member has to stay declared before it.
DesktopShell::DesktopShell(StateContext &context, WindowControl &window, const PageRegistry &pages,
                           QWidget *parent)
    : QWidget(parent)
    , m_pages(pages)
    , m_context(context)
    , m_locale(context.get<LocaleState>())
    , m_window(window)
    , m_titleBar(new TitleBar(m_locale, window, this))
    , m_modes(new PageStack(this))
{
    m_window.setOpacity(1.0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(new SettingsSaveBanner(context, this));
    layout->addWidget(m_modes, 1);

    connect(m_titleBar, &TitleBar::alwaysOnTopToggled, this, &DesktopShell::toggleAlwaysOnTop);
    connect(m_titleBar, &TitleBar::compactToggled, this, &DesktopShell::toggleCompact);
    connect(m_titleBar, &TitleBar::reviewModeToggled, this, &DesktopShell::toggleFullMode);
    connect(m_titleBar, &TitleBar::settingsToggled, this, &DesktopShell::toggleSettings);
    connect(&m_locale, &LocaleState::changed, this, &DesktopShell::retranslate);

    connect(&context.get<ReviewNotifier>(), &ReviewNotifier::openRequested, this,
            &DesktopShell::showReviews);

    // Creates the first mode. From here on currentMode has a content to return, which the sidebar,
    // tab bar and page view accessors depend on.
    showContent();
    bindTitleBarIndicators(context, *m_titleBar);
}

// The reviews page is selected even if the window refuses to leave compact mode; it then appears
// in its compact form.
void DesktopShell::showReviews()
{
    if (m_compact)
        toggleCompact();
    selectPage(ShellPage::reviews);
    QWidget *top = window();
    if (top->isMinimized())
        top->showNormal();
    top->raise();
    top->activateWindow();
}

void DesktopShell::toggleAlwaysOnTop()
{
    m_alwaysOnTop = !m_alwaysOnTop;
    m_window.setAlwaysOnTop(m_alwaysOnTop);
    syncTitleBar();
}

void DesktopShell::toggleFullMode()
{
    // Ignored in compact mode, which keeps both mode flags from being set at once and the saved
    // size from being overwritten by the compact one.
    if (m_compact)
        return;
    if (!m_reviewMode) {
        m_savedSize = m_window.size();
        // If the minimum is refused the resize is not tried, and either refusal leaves the flag
        // and the shown content as they were. The saved size has been replaced by then.
        if (!m_window.setMinimumSize(reviewModeMinimum) || !m_window.setSize(reviewModeSize))
            return;
    } else {
        // A saved size wider than 600 is not restored: 900x600 becomes 400x580, while 500x600
        // comes back unchanged.
        const QSize target = m_savedSize.width() > 600 ? defaultNormalSize : m_savedSize;
        if (!m_window.setSize(target) || !m_window.setMinimumSize(normalMinimum))
            return;
    }
    m_reviewMode = !m_reviewMode;
    showContent();
}

void DesktopShell::toggleCompact()
{
    if (m_reviewMode)
        return;
    // Unlike leaving review mode, leaving compact mode restores the saved size whatever its width.
    if (!m_compact) {
        m_savedSize = m_window.size();
        if (!m_window.setMinimumSize(compactMinimum) || !m_window.setSize(compactSize))
            return;
    } else {
        if (!m_window.setSize(m_savedSize) || !m_window.setMinimumSize(normalMinimum))
            return;
    }
    m_compact = !m_compact;
    showContent();
}

void DesktopShell::toggleSettings()
{
    m_settingsOpen = !m_settingsOpen;
    showContent();
}

void DesktopShell::selectPage(ShellPage page)
{
    m_page = page;
    showContent();
}

void DesktopShell::syncTitleBar()
{
    m_titleBar->setStates(m_alwaysOnTop, m_compact, m_reviewMode, m_settingsOpen);
}

void DesktopShell::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    // Only modes visited so far exist, and each has either a sidebar or a tab bar. A mode created
    // later gets its strings from showContent.
    for (ModeContent *mode : qAsConst(m_createdModes)) {
        if (mode->sidebar())
            mode->sidebar()->setStrings(strings);
        if (mode->tabBar())
            mode->tabBar()->setStrings(strings);
    }
}

WindowMode DesktopShell::windowMode() const
{
    if (m_compact)
        return WindowMode::compact;
    return m_reviewMode ? WindowMode::review : WindowMode::normal;
}

// The cast holds because createMode is the only factory used for this stack. The result is usable
// only after showContent has run for the current flags.
ModeContent *DesktopShell::currentMode() const
{
    return static_cast<ModeContent *>(m_modes->page(int(windowMode())));
}

FullNavSidebar *DesktopShell::sidebar() const
{
    return currentMode()->sidebar();
}

TabBar *DesktopShell::tabBar() const
{
    return currentMode()->tabBar();
}

QWidget *DesktopShell::currentPageView() const
{
    return currentMode()->pageView(m_page);
}

ModeContent *DesktopShell::createMode(WindowMode mode, QWidget *parent)
{
    // The mode gets its settings views through the callback instead of creating them, so that
    // there is one of each in the shell.
    auto *content = new ModeContent(
        mode, m_pages, m_context, [this](ShellView view) { return sharedView(view); }, parent);
    connect(content, &ModeContent::pageSelected, this, &DesktopShell::selectPage);
    m_createdModes.append(content);
    return content;
}

QWidget *DesktopShell::sharedView(ShellView view)
{
    // A reference into the hash, so the new view is stored by the assignment below. The shell is
    // its first parent; a mode's settings slot takes it over when it is shown.
    QWidget *&widget = m_sharedViews[int(view)];
    if (!widget)
        widget = createShellView(view, m_context, this);
    return widget;
}

void DesktopShell::showContent()
{
    syncTitleBar();
    const WindowMode mode = windowMode();
    // Has to be asked before showPage, which creates the missing content and would make the answer
    // always false.
    const bool created = !m_modes->page(int(mode));
    m_modes->showPage(int(mode),
                      [this, mode](QWidget *parent) { return createMode(mode, parent); });
    currentMode()->showPage(m_page, m_settingsOpen);
    // The navigation of a new mode is built without strings, so it needs them once here and not
    // only at the next language change.
    if (created)
        retranslate();
}

void DesktopShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::color::pageBackground);
}

} // namespace quillbay
