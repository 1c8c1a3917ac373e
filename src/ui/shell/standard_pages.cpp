/*
 * Describes the application's pages as data, with small helpers supplying the callable parts.
 * Labels are functions of the strings, so the same description serves each language. Views are
 * factories that fetch their state from the context when called, so building the list creates no
 * widget. The review pages of both window modes also receive a lookup into the batch review state,
 * which tells them what it has commented on.
 */
#include "ui/shell/standard_pages.h"

#include "l10n/app_strings.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "ui/batch/batch_review_panel.h"
#include "ui/blueprint/blueprint_tab.h"
#include "ui/quality/quality_views.h"
#include "ui/reviews/full_mode_layout.h"
#include "ui/reviews/inbox_list.h"
#include "ui/reviews/normal_review_pane.h"
#include "ui/reviews/viewer_wiring.h"
#include "ui/stats/stats_dashboard.h"
#include "ui/training/training_pages.h"
#include "ui/widgets/theme.h"

#include <QObject>

namespace quillbay {

namespace {

// Which requests the batch review has commented on: the hook of the tiles' "AI" pill.
CommentedLookup batchCommentedLookup(StateContext &context)
{
    // The hooks hold a pointer to the state, not the context reference, so they stay usable after
    // this call for as long as the batch state lives.
    BatchReviewState *batch = &context.get<BatchReviewState>();
    return {.wasCommented = [batch](const QString &key) { return batch->wasCommented(key); },
            .follow =
                [batch](QObject *receiver, std::function<void(const QString &)> onComment) {
                    // The receiver bounds the connection: once it is destroyed, onComment is no
                    // longer called.
                    QObject::connect(batch, &BatchReviewState::commented, receiver,
                                     std::move(onComment));
                }};
}

// The requests waiting for the user in the active inbox; none without an account.
void pendingReviewCount(StateContext &context, QObject *receiver, std::function<void(int)> show)
{
    ReviewState *reviews = &context.get<ReviewState>();
    // The pointer and show are copied into the lambda because the connection outlives this call.
    // With an account and three pending requests show gets 3; without an account it gets 0 and the
    // inbox is not read.
    const auto update = [reviews, show] {
        show(reviews->isConfigured() ? int(reviews->inbox().pendingCount()) : 0);
    };
    QObject::connect(reviews, &ReviewState::inboxChanged, receiver, update);
    // Reports the current count at once, since the signal covers only later changes.
    update();
}

// A view made from the state objects it shows.
template<typename View, typename... States> PageDescription::ViewFactory viewOf()
{
    // States expands to one get() per type, in the order written, with the parent last:
    // viewOf<TrainingTab, TrainingState, OllamaState>() passes the training state, the Ollama
    // state and then the parent. The view's constructor must take them in that order.
    return [](StateContext &context, QWidget *parent) -> QWidget * {
        return new View(context.get<States>()..., parent);
    };
}

// A view that picks its state objects from the context itself.
template<typename View> PageDescription::ViewFactory contextViewOf()
{
    return [](StateContext &context, QWidget *parent) -> QWidget * {
        return new View(context, parent);
    };
}

// A label that reads the same in every language.
std::function<QString(const AppStrings &)> fixedLabel(const char *text)
{
    // The text is converted once and stored in the lambda, so the char pointer is not needed
    // later.
    return [label = QString::fromUtf8(text)](const AppStrings &) {
        return label;
    };
}

// Takes a pointer to a member of AppStrings, so a description names the field and the text is read
// from whichever strings are passed at the call.
std::function<QString(const AppStrings &)> translated(QString AppStrings::*text)
{
    return [text](const AppStrings &strings) {
        return strings.*text;
    };
}

QWidget *reviewModeReviews(StateContext &context, QWidget *parent)
{
    auto *layout = new FullModeLayout(context, batchCommentedLookup(context), parent);
    // The viewer belongs to the layout, so it can be wired only after the layout is built.
    wireViewer(*layout->viewer(), context);
    return layout;
}

QWidget *normalModeReviews(StateContext &context, QWidget *parent)
{
    auto *pane = new NormalReviewPane(context.get<ReviewState>(), context.get<LocaleState>(),
                                      batchCommentedLookup(context), parent);
    wireViewer(*pane->viewer(), context);
    return pane;
}

// A function of its own, because contextViewOf has no room for the extra Form argument.
QWidget *normalModeQuality(StateContext &context, QWidget *parent)
{
    return new QualityPage(context, QualityPage::Form::normal, parent);
}

} // namespace

QList<PageDescription> standardPages()
{
    // Order matters twice. The entries are in navigation order, and batch must directly follow
    // reviews because a subItem is indented under the entry above it. Within an entry the fields
    // must follow their declaration order in PageDescription. Fields left out keep their defaults:
    // all pages but quality use reviewCompact, and batch and training open no settings in review
    // mode.
    return {
        {.id = ShellPage::quality,
         .icon = theme::icon::shield,
         .label = translated(&AppStrings::tabQuality),
         .reviewView = contextViewOf<FullQualityLayout>(),
         .normalView = normalModeQuality,
         .compactView = ShellView::qualityCompact,
         .reviewSettings = ShellView::repoPicker,
         .normalSettings = ShellView::repoPicker,
         .showsQualityBanner = true},
        {.id = ShellPage::reviews,
         .icon = theme::icon::review,
         .label = translated(&AppStrings::tabReviews),
         .badge = pendingReviewCount,
         .reviewView = reviewModeReviews,
         .normalView = normalModeReviews,
         .reviewSettings = ShellView::accountsSettings,
         .normalSettings = ShellView::accountsSettings,
         .showsAccountSwitcher = true},
        // No view of its own in normal mode.
        {.id = ShellPage::batch,
         .icon = theme::icon::sparkle,
         .label = fixedLabel("Batch KI"),
         .navPlace = NavPlace::subItem,
         .hasTab = false,
         .reviewView = contextViewOf<BatchReviewPanel>(),
         .normalSettings = ShellView::accountsSettings,
         .showsAccountSwitcher = true},
        {.id = ShellPage::statistics,
         .icon = theme::icon::barChart,
         .label = fixedLabel("Stats"),
         .reviewView = viewOf<FullStatsLayout, ReviewState>(),
         .normalView = viewOf<StatsDashboard, ReviewState>(),
         .reviewSettings = ShellView::accountsSettings,
         .normalSettings = ShellView::accountsSettings,
         .showsAccountSwitcher = true},
        {.id = ShellPage::training,
         .icon = theme::icon::school,
         .label = translated(&AppStrings::tabAiTraining),
         .reviewView = viewOf<FullTrainingLayout, TrainingState, OllamaState>(),
         .normalView = viewOf<TrainingTab, TrainingState, OllamaState>(),
         .normalSettings = ShellView::accountsSettings},
        {.id = ShellPage::blueprint,
         .icon = theme::icon::gear,
         .label = fixedLabel("Blueprint"),
         .navPlace = NavPlace::footer,
         .reviewView = contextViewOf<BlueprintTab>(),
         .normalView = contextViewOf<BlueprintTab>()},
    };
}

} // namespace quillbay
