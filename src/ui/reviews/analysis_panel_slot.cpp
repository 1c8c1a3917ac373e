#include "ui/reviews/analysis_panel_slot.h"

#include "state/locale_state.h"
#include "state/state_context.h"
#include "ui/widgets/widget_kit.h"
#include "ui/widgets/theme.h"

namespace quillbay {

QWidget *makeAnalysisPanel(StateContext &context, QWidget *parent)
{
    // Until the analysis panel exists, its empty state holds the column.
    LocaleState &locale = context.get<LocaleState>();
    auto *panel = new Placeholder(theme::icon::sparkle, 32, parent);
    panel->setText(locale.strings().selectPrAndAnalyze);
    QObject::connect(&locale, &LocaleState::changed, panel,
                     [panel, &locale] { panel->setText(locale.strings().selectPrAndAnalyze); });
    return panel;
}

} // namespace quillbay
