/*
 * Lays out list, divider, toolbar, diff and analysis panel, and supplies the divider used on both
 * sides of the diff. The dividers only report steps and taps; the layout holds the widths and
 * applies them. The list pane sits outside any layout, inside a column that clips it, so its
 * geometry is set by hand on resize and drag. The analysis panel is built the first time it is to
 * be seen, and refreshAiColumn() brings panel, divider and toolbar in line after each toggle or
 * state change.
 */
#include "ui/reviews/full_mode_layout.h"

#include "l10n/accessible_texts.h"
#include "services/start_detached.h"
#include "state/blueprint_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "ui/analysis/ollama_panel_widget.h"
#include "ui/blueprint/blueprint_notice.h"
#include "ui/reviews/diff_toolbar.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/pr_list_pane.h"
#include "ui/reviews/review_shortcuts.h"
#include "ui/reviews/viewer_wiring.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/tab_chain.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorotask.h>

namespace quillbay {

namespace {
constexpr int dividerWidth = 8;
constexpr int collapsedDividerWidth = 16;
} // namespace

SidebarDivider::SidebarDivider(LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_locale(locale)
{
    connect(&locale, &LocaleState::changed, this, &SidebarDivider::retranslate);
    setCollapsed(false);
}

// Also serves as the first setup from the constructor. Dropping m_dragging ends a drag under way,
// so later mouse moves report nothing.
void SidebarDivider::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_dragging = false;
    setFixedWidth(collapsed ? collapsedDividerWidth : dividerWidth);
    setCursor(collapsed ? Qt::PointingHandCursor : Qt::SplitHCursor);
    // Collapsed, the strip is the button that brings the list back, by key too.
    setFocusPolicy(collapsed ? Qt::StrongFocus : Qt::NoFocus);
    retranslate();
    update();
}

void SidebarDivider::retranslate()
{
    // Qt may read a tooltip as rich text, so the text is escaped; the accessible name is plain and
    // is not.
    setToolTip(m_collapsed ? m_locale.strings().showList.toHtmlEscaped() : QString());
    setAccessibleName(m_collapsed ? m_locale.strings().showList : QString());
}

void SidebarDivider::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_collapsed && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        Q_EMIT toggled();
        return;
    }
    // Other keys go to the base class, which ignores them so that the parent gets them.
    QWidget::keyPressEvent(event);
}

void SidebarDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_collapsed) {
        painter.fillRect(rect(), m_hovered ? theme::color::withAlpha(theme::color::accent, 0.08)
                                           : QColor(theme::color::white));
        paintGlyph(painter, rect(), theme::icon::chevronRight, 12,
                   m_hovered ? theme::color::accent : theme::color::muted);
        return;
    }
    // In a strip 8 wide, a line of 2 starts at x = 3 and a line of 1 at 3.5.
    const qreal lineWidth = m_hovered || m_dragging ? 2 : 1;
    const QColor lineColor = m_hovered || m_dragging
                                 ? theme::color::withAlpha(theme::color::accent, 0.45)
                                 : theme::color::border;
    painter.fillRect(QRectF((width() - lineWidth) / 2.0, 0, lineWidth, height()), lineColor);
}

void SidebarDivider::enterEvent(QEvent *)
{
    m_hovered = true;
    update();
}

void SidebarDivider::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void SidebarDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!m_collapsed) {
        m_dragging = true;
        // Global coordinates, because the strip itself moves while the column beside it is resized
        // and local ones would shift under the pointer.
        m_lastX = event->globalPos().x();
    }
}

void SidebarDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const int x = event->globalPos().x();
    const int dx = x - m_lastX;
    // Each step is counted from the last event: a press at 100 and moves to 104 and 103 report 4
    // and then -1.
    m_lastX = x;
    if (dx != 0)
        Q_EMIT dragged(dx);
}

void SidebarDivider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    update();
    // Only a release inside the strip counts, so sliding off before letting go cancels the tap.
    if (m_collapsed && rect().contains(event->pos()))
        Q_EMIT toggled();
}

FullModeLayout::FullModeLayout(StateContext &context, CommentedLookup commented, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ollama(context.get<OllamaState>())
    , m_listColumn(new QWidget(this))
    , m_animation(new QVariantAnimation(this))
    , m_toolbar(new DiffToolbar(this))
    , m_noticeSlot(new QWidget(this))
{
    LocaleState &locale = context.get<LocaleState>();
    ReviewState &review = context.get<ReviewState>();
    // The pane is a child of the column but joins no layout; resizeEvent() gives it its size.
    m_pane = new PrListPane(
        review, locale, std::move(commented), m_listWidth, [this] { togglePrPane(); },
        m_listColumn);
    m_divider = new SidebarDivider(locale, this);
    m_viewer = new DiffViewerWidget(review, locale, {}, this);
    m_aiDivider = new SidebarDivider(locale, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The column clips the pane, which keeps its full width while the column shrinks.
    m_listColumn->setFixedWidth(m_listWidth);
    row->addWidget(m_listColumn);
    row->addWidget(m_divider);

    auto *diffColumn = new QVBoxLayout;
    diffColumn->setSpacing(0);
    diffColumn->addWidget(m_toolbar);
    diffColumn->addWidget(makeDivider(this));
    m_diffRow = new QHBoxLayout;
    m_diffRow->setSpacing(0);
    auto *viewerColumn = new QVBoxLayout;
    viewerColumn->setSpacing(0);
    auto *noticeLayout = new QVBoxLayout(m_noticeSlot);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeSlot->hide();
    viewerColumn->addWidget(m_noticeSlot);
    viewerColumn->addWidget(m_viewer, 1);
    m_diffRow->addLayout(viewerColumn, 1);
    m_diffRow->addWidget(m_aiDivider);
    diffColumn->addLayout(m_diffRow, 1);
    row->addLayout(diffColumn, 1);

    connect(m_toolbar, &DiffToolbar::togglePanel, this, &FullModeLayout::toggleAiPanel);
    // The toolbar is not touched here: OllamaState::changed runs refreshAiColumn(), which shows
    // the state that was reached.
    connect(m_toolbar, &DiffToolbar::toggleAi, this,
            [this](bool enabled) { startDetached(m_ollama.setEnabled(enabled), this); });
    connect(m_aiDivider, &SidebarDivider::dragged, this, &FullModeLayout::dragAiPanel);
    connect(&m_ollama, &OllamaState::changed, this, &FullModeLayout::refreshAiColumn);
    // locale refers to the object in the context, so the lambda can keep the reference after the
    // constructor ends.
    const auto nameToolbar = [this, &locale] {
        const AccessibleTexts &texts = AccessibleTexts::forCode(locale.code());
        m_toolbar->setSpokenNames(texts.aiSwitch, texts.showAiPanel, texts.hideAiPanel);
    };
    nameToolbar();
    connect(&locale, &LocaleState::changed, this, nameToolbar);
    // May build the panel at once, so m_viewer and m_diffRow have to exist by now.
    refreshAiColumn();
    installReviewShortcuts(this, review, m_viewer);
    setBlueprintNotice(new BlueprintNotice(context.get<BlueprintState>(), this));
    orderTabs();

    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_listColumn->setFixedWidth(value.toInt()); });
    connect(m_divider, &SidebarDivider::toggled, this, &FullModeLayout::togglePrPane);
    connect(m_divider, &SidebarDivider::dragged, this, &FullModeLayout::dragList);
}

void FullModeLayout::orderTabs()
{
    // Tab follows the reading order: list, toolbar, notice, diff, analysis.
    QList<QWidget *> parts{m_listColumn, m_divider, m_toolbar, m_noticeSlot, m_viewer, m_aiDivider};
    if (m_aiPanel)
        parts << m_aiPanel;
    orderTabChain(parts);
}

// Runs once, from refreshAiColumn(); after that the panel is hidden and shown, not rebuilt. It
// takes the width held in m_aiWidth, and the tab order is set again because the panel was not part
// of it.
void FullModeLayout::createAiPanel()
{
    auto *panel = new OllamaPanelWidget(m_context, this);
    m_aiPanel = panel;
    leadFindingsTo(*panel, *m_viewer);
    panel->setFixedWidth(m_aiWidth);
    m_diffRow->addWidget(panel);
    orderTabs();
}

int FullModeLayout::listColumnWidth() const
{
    return m_listColumn->width();
}

void FullModeLayout::togglePrPane()
{
    m_collapsed = !m_collapsed;
    m_divider->setCollapsed(m_collapsed);
    // m_listWidth is left alone while collapsed, so opening returns to the former width.
    animateListColumn(m_collapsed ? 0 : m_listWidth);
}

void FullModeLayout::dragList(int dx)
{
    if (m_collapsed)
        return;
    m_listWidth = qBound(minListWidth, m_listWidth + dx, maxListWidth);
    // A slide still running would overwrite the dragged width with its next value.
    m_animation->stop();
    m_pane->setFixedWidth(m_listWidth);
    m_pane->setGeometry(0, 0, m_listWidth, height());
    m_listColumn->setFixedWidth(m_listWidth);
}

void FullModeLayout::setBlueprintNotice(QWidget *notice)
{
    m_noticeSlot->layout()->addWidget(notice);
    m_noticeSlot->show();
}

// Two conditions: the user's choice in m_aiShown and the AI being enabled. The choice survives
// switching the AI off, so the panel comes back with it.
bool FullModeLayout::isAiPanelVisible() const
{
    return m_aiShown && m_ollama.enabled();
}

void FullModeLayout::toggleAiPanel()
{
    m_aiShown = !m_aiShown;
    refreshAiColumn();
}

void FullModeLayout::dragAiPanel(int dx)
{
    // Dragging to the left widens the panel.
    m_aiWidth = qBound(minAiPanelWidth, m_aiWidth - dx, maxAiPanelWidth);
    // Before the panel exists the width is just remembered for createAiPanel().
    if (m_aiPanel)
        m_aiPanel->setFixedWidth(m_aiWidth);
}

void FullModeLayout::refreshAiColumn()
{
    const bool visible = isAiPanelVisible();
    if (visible && !m_aiPanel)
        createAiPanel();
    m_aiDivider->setVisible(visible);
    if (m_aiPanel)
        m_aiPanel->setVisible(visible);
    m_toolbar->setState(visible, m_ollama.enabled());
}

void FullModeLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses m_listWidth and not the column's width, which may be 0 or in mid-slide.
    m_pane->setGeometry(0, 0, m_listWidth, height());
}

void FullModeLayout::animateListColumn(int target)
{
    m_animation->stop();
    // Starts from the present width, so a toggle during a slide turns back from there; each value
    // reaches the column through valueChanged.
    m_animation->setStartValue(m_listColumn->width());
    m_animation->setEndValue(target);
    m_animation->start();
}

} // namespace quillbay
