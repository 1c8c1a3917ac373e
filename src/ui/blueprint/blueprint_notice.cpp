#include "ui/blueprint/blueprint_notice.h"

#include "state/blueprint_state.h"
#include "ui/blueprint/blueprint_violations_widget.h"

#include <QFrame>

namespace quillbay {

BlueprintNotice::BlueprintNotice(BlueprintState &state, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
    , m_panel(new BlueprintViolationsWidget([&state] { state.recheckCurrent(); }))
{
    setWidget(m_panel);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(8, 6, 8, 2);
    setMaximumHeight(maxHeight);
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
    m_panel->setState(m_state.violations(), m_state.isChecking(), m_state.error());
    m_panel->setNotice(m_state.accountNotice());
    setVisible(shown);
}

} // namespace quillbay
