#pragma once

#include "ui/shell/mode_content.h"
#include "ui/shell/shell_page.h"

#include <QHash>
#include <QSize>
#include <QWidget>

namespace quillbay {

class FullNavSidebar;
class LocaleState;
class PageRegistry;
class PageStack;
class StateContext;
class TabBar;
class TitleBar;
class WindowControl;

// The single top-level view of the window: its own title bar, the three window modes
// (review, normal, compact) and the page area.
class DesktopShell : public QWidget
{
    Q_OBJECT
public:
    DesktopShell(StateContext &context, WindowControl &window, QWidget *parent = nullptr);
    // With other pages than the application's.
    DesktopShell(StateContext &context, WindowControl &window, const PageRegistry &pages,
                 QWidget *parent = nullptr);

    bool isSettingsOpen() const { return m_settingsOpen; }
    bool isAlwaysOnTop() const { return m_alwaysOnTop; }
    bool isCompact() const { return m_compact; }
    bool isReviewMode() const { return m_reviewMode; }
    ShellPage page() const { return m_page; }
    WindowMode windowMode() const;
    QSize savedSize() const { return m_savedSize; }

    void toggleAlwaysOnTop();
    void toggleCompact();
    void toggleFullMode();
    void toggleSettings();
    void selectPage(ShellPage page);
    // Brings the window forward with the reviews page (a notification opened a request).
    void showReviews();

    TitleBar *titleBar() const { return m_titleBar; }
    // Present in review mode only.
    FullNavSidebar *sidebar() const;
    // Present in normal and compact modes only.
    TabBar *tabBar() const;
    // The view of the current page.
    QWidget *currentPageView() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showContent();
    void retranslate();
    ModeContent *currentMode() const;
    ModeContent *createMode(WindowMode mode, QWidget *parent);
    QWidget *sharedView(ShellView view);
    void syncTitleBar();

    const PageRegistry &m_pages;
    StateContext &m_context;
    LocaleState &m_locale;
    WindowControl &m_window;
    TitleBar *m_titleBar;
    PageStack *m_modes;
    QList<ModeContent *> m_createdModes;
    QHash<int, QWidget *> m_sharedViews;

    bool m_settingsOpen = true;
    bool m_alwaysOnTop = true;
    bool m_compact = false;
    bool m_reviewMode = true;
    ShellPage m_page = ShellPage::reviews;
    QSize m_savedSize{400, 580};
};

} // namespace quillbay
