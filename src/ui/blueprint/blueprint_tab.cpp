/*
 * Places the settings form in a padded page inside a scroll area, handing it the two states it
 * needs from the context.
 */
#include "ui/blueprint/blueprint_tab.h"

#include "state/blueprint_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "ui/blueprint/blueprint_settings_widget.h"

#include <QFrame>
#include <QVBoxLayout>

namespace quillbay {

BlueprintTab::BlueprintTab(StateContext &context, QWidget *parent)
    : QScrollArea(parent)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    m_settings = new BlueprintSettingsWidget(context.get<BlueprintState>(),
                                             context.get<ReviewState>(), page);
    layout->addWidget(m_settings);
    // The layout must already be set when the page goes in; the scroll area then owns the page.
    setWidget(page);
    // Lets the page follow the viewport's width, which matters because sideways scrolling is off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace quillbay
