#pragma once

#include "ui/reviews/inbox_list.h"

#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;

namespace quillbay {

class DiffToolbar;
class DiffViewerWidget;
class LocaleState;
class OllamaState;
class PrListPane;
class StateContext;

// The strip between the request list and the diff: a draggable 8 px line, or a 16 px
// chevron that brings a collapsed list back.
class SidebarDivider : public QWidget
{
    Q_OBJECT
public:
    SidebarDivider(LocaleState &locale, QWidget *parent = nullptr);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    bool isHovered() const { return m_hovered; }

Q_SIGNALS:
    void toggled();
    // Horizontal distance of one drag update.
    void dragged(int dx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();

    LocaleState &m_locale;
    bool m_collapsed = false;
    bool m_hovered = false;
    bool m_dragging = false;
    int m_lastX = 0;
};

// The reviews page of review mode: the request list, its divider, the diff column with
// its toolbar and blueprint notice, and the AI analysis panel while the analysis is on.
class FullModeLayout : public QWidget
{
    Q_OBJECT
public:
    FullModeLayout(StateContext &context, CommentedLookup commented, QWidget *parent = nullptr);

    static constexpr int minListWidth = 160;
    static constexpr int maxListWidth = 520;
    static constexpr int minAiPanelWidth = 200;
    static constexpr int maxAiPanelWidth = 600;

    // The notice shown above the diff (the blueprint check); the layout owns it from then
    // on. Without one nothing is shown there.
    void setBlueprintNotice(QWidget *notice);
    QWidget *blueprintNoticeSlot() const { return m_noticeSlot; }

    int aiPanelWidth() const { return m_aiWidth; }
    bool isAiPanelShown() const { return m_aiShown; }
    // Shown only while the user wants it and the AI analysis is enabled.
    bool isAiPanelVisible() const;
    // Made the first time it is shown; nullptr until then.
    QWidget *aiPanel() const { return m_aiPanel; }
    SidebarDivider *aiDivider() const { return m_aiDivider; }
    DiffToolbar *toolbar() const { return m_toolbar; }
    DiffViewerWidget *viewer() const { return m_viewer; }
    void toggleAiPanel();
    void dragAiPanel(int dx);

    bool isListCollapsed() const { return m_collapsed; }
    int listWidth() const { return m_listWidth; }
    // The width the list column shows now (it animates when collapsing).
    int listColumnWidth() const;
    SidebarDivider *divider() const { return m_divider; }
    PrListPane *listPane() const { return m_pane; }

    void togglePrPane();
    void dragList(int dx);

private:
    void animateListColumn(int target);
    void refreshAiColumn();
    // The panel is made on first show: with the analysis off it is never needed.
    void createAiPanel();
    void orderTabs();
    void resizeEvent(QResizeEvent *event) override;

    StateContext &m_context;
    OllamaState &m_ollama;
    bool m_collapsed = false;
    int m_listWidth = 300;
    bool m_aiShown = true;
    int m_aiWidth = 340;
    QWidget *m_listColumn;
    PrListPane *m_pane;
    SidebarDivider *m_divider;
    QVariantAnimation *m_animation;
    DiffToolbar *m_toolbar;
    QWidget *m_noticeSlot;
    DiffViewerWidget *m_viewer;
    SidebarDivider *m_aiDivider;
    QHBoxLayout *m_diffRow = nullptr;
    QWidget *m_aiPanel = nullptr;
};

} // namespace quillbay
