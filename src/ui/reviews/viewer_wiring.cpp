/*
 * Feeds a diff viewer from the blueprint, review, training and locale states, and links the
 * analysis panel to it. Nothing is pushed into the viewer: it gets callbacks that read the states
 * when called, and change signals make it and its composer ask again. The callbacks hold
 * references, so the states must outlive the viewer and its composer.
 */
#include "ui/reviews/viewer_wiring.h"

#include "state/blueprint_state.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "ui/analysis/ollama_panel_widget.h"
#include "ui/blueprint/blueprint_marks.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/review_composer_widget.h"
#include "ui/training/learn_panel.h"

namespace quillbay {

void wireViewer(DiffViewerWidget &viewer, StateContext &context)
{
    BlueprintState &blueprint = context.get<BlueprintState>();
    ReviewState &review = context.get<ReviewState>();
    TrainingState &training = context.get<TrainingState>();
    LocaleState &locale = context.get<LocaleState>();

    viewer.setFileMarks([&blueprint, &review](const QString &path) -> std::optional<FileMark> {
        if (!blueprint.hasViolations())
            return std::nullopt;
        // The viewer knows a file by its path, while the mark is worked out from the whole file
        // entry, hence the search. A path outside the current request ends in no mark.
        for (const PrFile &file : review.prFiles())
            if (file.filename() == path) {
                const std::optional<BlueprintMark> mark = blueprintMarkFor(blueprint, file);
                if (!mark)
                    return std::nullopt;
                // Red marks are the bold ones; amber is the line-ending change.
                return FileMark{mark->text, !mark->bold};
            }
        return std::nullopt;
    });
    // With the viewer as context object the connection ends when either side is destroyed, so the
    // lambda cannot run on a deleted viewer.
    QObject::connect(&blueprint, &BlueprintState::changed, &viewer,
                     [&viewer] { viewer.refreshFileMarks(); });

    ReviewComposerWidget *composer = viewer.composer();
    composer->setLearnHook(
        {[&training] { return !training.profile().customModelName().isEmpty(); },
         [&training, &review, &locale](QWidget *parent, std::function<void()> close) {
             // The panel belongs to the parent handed in. Its close request runs the callback that
             // came with that parent, which the connection keeps for as long as it lasts.
             auto *panel = new LearnPanel(training, review, locale, parent);
             QObject::connect(panel, &LearnPanel::closeRequested, parent,
                              [close = std::move(close)] { close(); });
             return static_cast<QWidget *>(panel);
         }});
    QObject::connect(&training, &TrainingState::changed, composer,
                     &ReviewComposerWidget::refreshLearnButton);
}

void leadFindingsTo(OllamaPanelWidget &panel, DiffViewerWidget &viewer)
{
    QObject::connect(&panel, &OllamaPanelWidget::showFindingRequested, &viewer,
                     &DiffViewerWidget::revealLine);
    QObject::connect(&panel, &OllamaPanelWidget::commentFindingRequested, &viewer,
                     &DiffViewerWidget::openCommentAt);
}

} // namespace quillbay
