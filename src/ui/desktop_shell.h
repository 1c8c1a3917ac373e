#pragma once

#include "ui/shell_views.h"

#include <QBoxLayout>
#include <QSize>
#include <QWidget>

#include <optional>

namespace quillbay {

class FullNavSidebar;
class LocaleState;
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

    bool isSettingsOpen() const { return m_settingsOpen; }
    bool isAlwaysOnTop() const { return m_alwaysOnTop; }
    bool isCompact() const { return m_compact; }
    bool isReviewMode() const { return m_reviewMode; }
    int pageIndex() const { return m_page; }
    QSize savedSize() const { return m_savedSize; }

    void toggleAlwaysOnTop();
    void toggleCompact();
    void toggleFullMode();
    void toggleSettings();
    void selectPage(int page);

    // Indicators fed by other state objects.
    void setReviewBadge(int count);
    void setTitle(const QString &title);
    void setStatusDot(QWidget *dot);
    void setUpdateChip(QWidget *chip);

    TitleBar *titleBar() const { return m_titleBar; }
    // Present in review mode only.
    FullNavSidebar *sidebar() const { return m_sidebar; }
    // Present in normal and compact modes only.
    TabBar *tabBar() const { return m_tabBar; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void retranslate();
    QWidget *buildReviewMode();
    QWidget *buildNormalMode();
    QWidget *buildCompactMode();
    TabBar *makeTabBar(QWidget *parent);
    // Adds the view for a place, or nothing when that place is empty.
    void addView(QBoxLayout *layout, ShellView view, QWidget *parent, int stretch = 0);
    void syncTitleBar();

    StateContext &m_context;
    LocaleState &m_locale;
    WindowControl &m_window;
    TitleBar *m_titleBar;
    QWidget *m_content = nullptr;
    FullNavSidebar *m_sidebar = nullptr;
    TabBar *m_tabBar = nullptr;

    bool m_settingsOpen = true;
    bool m_alwaysOnTop = true;
    bool m_compact = false;
    bool m_reviewMode = true;
    int m_page = 1;
    QSize m_savedSize{400, 580};
    int m_reviewBadge = 0;
};

} // namespace quillbay
