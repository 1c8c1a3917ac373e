#pragma once

#include "ui/shell/shell_page.h"
#include "ui/shell/shell_view.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillbay {

class FullNavSidebar;
class PageRegistry;
class PageStack;
struct PageDescription;
class StateContext;
class TabBar;

enum class WindowMode { review, normal, compact };

// The content of one window mode below the title bar. Its pages are created on first
// visit and kept, so switching pages or toggling the settings keeps what they show.
class ModeContent : public QWidget
{
    Q_OBJECT
public:
    // Hands out the settings views all modes share, so a half-filled form follows the user
    // from one mode to the other.
    using SharedView = std::function<QWidget *(ShellView view)>;

    ModeContent(WindowMode mode, const PageRegistry &pages, StateContext &context,
                SharedView sharedView, QWidget *parent = nullptr);

    void showPage(ShellPage page, bool settingsOpen);

    // Present in review mode only.
    FullNavSidebar *sidebar() const { return m_sidebar; }
    // Present in normal and compact modes only.
    TabBar *tabBar() const { return m_tabBar; }
    // The page view for a page, when it was shown once.
    QWidget *pageView(ShellPage page) const;

Q_SIGNALS:
    void pageSelected(ShellPage page);

private:
    void buildReviewMode();
    void buildColumnMode();
    // Shows each page's badge on the navigation of this mode.
    void bindBadges();
    void placeSettings(const PageDescription *page, bool settingsOpen);
    void showNormalExtras(const PageDescription *page, bool settingsOpen);
    // The key of the page's view in the page stack of this mode.
    int viewKey(ShellPage page) const;
    QWidget *createPageView(ShellPage page, QWidget *parent) const;
    QWidget *createHolder(ShellView view);

    WindowMode m_mode;
    const PageRegistry &m_registry;
    StateContext &m_context;
    SharedView m_sharedView;
    FullNavSidebar *m_sidebar = nullptr;
    TabBar *m_tabBar = nullptr;
    QVBoxLayout *m_settingsSlot = nullptr;
    QWidget *m_accountSwitcher = nullptr;
    QWidget *m_qualityBanner = nullptr;
    PageStack *m_pages = nullptr;
};

} // namespace quillbay
