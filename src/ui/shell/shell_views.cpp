#include "ui/shell/shell_views.h"

#include "state/app_state.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_notifier.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "state/update_state.h"
#include "ui/accounts/account_views.h"
#include "ui/accounts/accounts_settings.h"
#include "ui/batch/batch_review_panel.h"
#include "ui/blueprint/blueprint_tab.h"
#include "ui/quality/quality_views.h"
#include "ui/quality/repo_picker_widget.h"
#include "ui/quality/status_indicator_widget.h"
#include "ui/reviews/full_mode_layout.h"
#include "ui/reviews/inbox_list.h"
#include "ui/reviews/normal_review_pane.h"
#include "ui/reviews/review_compact.h"
#include "ui/reviews/viewer_wiring.h"
#include "ui/shell/desktop_shell.h"
#include "ui/shell/update_chip.h"
#include "ui/stats/stats_dashboard.h"
#include "ui/training/training_pages.h"

namespace quillbay {

namespace {

// Which requests the batch review has commented on: the hook of the tiles' "AI" pill.
CommentedLookup batchCommentedLookup(StateContext &context)
{
    BatchReviewState *batch = &context.get<BatchReviewState>();
    return [batch](const QString &key) {
        return batch->wasCommented(key);
    };
}

void updateReviewBadge(ReviewState &state, DesktopShell &shell)
{
    shell.setReviewBadge(state.isConfigured() ? int(state.inbox().pendingCount()) : 0);
}

} // namespace

QWidget *createShellView(ShellView view, StateContext &context, QWidget *parent)
{
    switch (view) {
    case ShellView::repoPicker:
        return new RepoPickerWidget(context, parent);
    case ShellView::qualityErrorBanner:
        return new QualityErrorBanner(context, parent);
    case ShellView::qualityMainContent:
        return new QualityPage(context, QualityPage::Form::normal, parent);
    case ShellView::fullQualityLayout:
        return new FullQualityLayout(context, parent);
    case ShellView::qualityCompact:
        return new QualityCompact(context, parent);
    case ShellView::accountsSettings: {
        auto *settings = new AccountsSettingsWidget(context.get<ReviewState>(), parent);
        settings->attach(context.get<ReviewNotifier>(), context.get<LocaleState>());
        return settings;
    }
    case ShellView::accountSwitcher:
        return new AccountSwitcherWidget(context.get<ReviewState>(), parent);
    case ShellView::normalReviewPane: {
        auto *pane = new NormalReviewPane(context.get<ReviewState>(), context.get<LocaleState>(),
                                          batchCommentedLookup(context), parent);
        wireViewer(*pane->viewer(), context);
        return pane;
    }
    case ShellView::statsDashboard:
        return new StatsDashboard(context.get<ReviewState>(), parent);
    case ShellView::fullStatsLayout:
        return new FullStatsLayout(context.get<ReviewState>(), parent);
    case ShellView::reviewCompact:
        return new ReviewCompact(context.get<ReviewState>(), context.get<LocaleState>(), parent);
    case ShellView::fullModeLayout:
        return new FullModeLayout(context, batchCommentedLookup(context), parent);
    case ShellView::blueprintTab:
        return new BlueprintTab(context, parent);
    case ShellView::fullTrainingLayout:
        return new FullTrainingLayout(context.get<TrainingState>(), context.get<OllamaState>(),
                                      parent);
    case ShellView::trainingTab:
        return new TrainingTab(context.get<TrainingState>(), context.get<OllamaState>(), parent);
    case ShellView::none:
        break;
    case ShellView::batchReviewPanel:
        return new BatchReviewPanel(context, parent);
    }
    return nullptr;
}

void bindShellIndicators(StateContext &context, DesktopShell &shell)
{
    AppState &app = context.get<AppState>();
    shell.setStatusDot(new StatusDot(&app));
    const auto updateTitle = [&app, &shell] {
        shell.setTitle(qualityWindowTitle(app));
    };
    QObject::connect(&app, &AppState::changed, &shell, updateTitle);
    updateTitle();

    shell.setUpdateChip(new UpdateChip(context.get<UpdateState>()));

    ReviewState &reviews = context.get<ReviewState>();
    QObject::connect(&reviews, &ReviewState::changed, &shell,
                     [&reviews, &shell] { updateReviewBadge(reviews, shell); });
    updateReviewBadge(reviews, shell);

    QObject::connect(&context.get<ReviewNotifier>(), &ReviewNotifier::openRequested, &shell,
                     &DesktopShell::showReviews);
}

} // namespace quillbay
