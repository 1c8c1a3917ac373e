/*
 * Shows the outcome of the blueprint check in a scroll area that fits its height to its panel, up
 * to a cap. A state change runs refresh, which decides the visibility, makes the panel once, feeds
 * it and refits. Two more events refit the height: a layout request of the panel, seen by the
 * event filter, and a resize, because the width decides how text wraps.
 */
#include "ui/blueprint/blueprint_notice.h"

#include "state/blueprint_state.h"
#include "ui/blueprint/blueprint_violations_widget.h"

#include <QEvent>
#include <QFrame>

#include <algorithm>

namespace quillbay {

BlueprintNotice::BlueprintNotice(BlueprintState &state, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(8, 6, 8, 2);
    connect(&m_state, &BlueprintState::changed, this, &BlueprintNotice::refresh);
    refresh();
}

void BlueprintNotice::refresh()
{
    // "Conform" only for a request that was checked: without a selection, or before its
    // check, a green notice would claim what nobody verified.
    const bool shown = (m_state.isConfigured() && m_state.hasResultForSelection()) ||
                       m_state.isChecking() || m_state.hasViolations() ||
                       m_state.error().has_value();
    if (!m_panel) {
        // Most sessions never see the notice: its panel is made when it first shows.
        if (!shown) {
            setVisible(false);
            return;
        }
        m_panel = new BlueprintViolationsWidget([this] { m_state.recheckCurrent(); });
        // The scroll area takes ownership here, which is why the panel is made without a parent.
        setWidget(m_panel);
        m_panel->installEventFilter(this);
    }
    m_panel->setState(m_state.violations(), m_state.isChecking(), m_state.error());
    m_panel->setNotice(m_state.accountNotice());
    setVisible(shown);
    fitHeight();
}

void BlueprintNotice::fitHeight()
{
    if (!m_panel)
        return;
    const int width = viewport()->width();
    const int content = m_panel->hasHeightForWidth() && width > 0 ? m_panel->heightForWidth(width)
                                                                  : m_panel->sizeHint().height();
    // The margins add 6 + 2 = 8 px: content of 100 px gives a height of 108, and content of 200 px
    // is cut to 160 and scrolls.
    const QMargins margins = viewportMargins();
    setFixedHeight(std::min(maxHeight, content + margins.top() + margins.bottom()));
}

bool BlueprintNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QScrollArea::eventFilter(watched, event);
}

void BlueprintNotice::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitHeight();
}

} // namespace quillbay
