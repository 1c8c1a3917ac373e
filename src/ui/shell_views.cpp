/*
 * Creates the shell's content widgets on request and ties the shell's title and review badge to
 * the application's states. createShellView() maps a view to a new widget fed from the shared
 * context, so the widgets work on the same state objects. bindShellIndicators() installs the
 * status dot, then connects title and badge to the change signals and sets their first values
 * itself.
 */
#include "ui/shell_views.h"

#include "state/app_state.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "ui/account_views.h"
#include "ui/accounts_settings.h"
#include "ui/desktop_shell.h"
#include "ui/inbox_list.h"
#include "ui/normal_review_pane.h"
#include "ui/quality_views.h"
#include "ui/repo_picker_widget.h"
#include "ui/review_compact.h"
#include "ui/full_mode_layout.h"
#include "ui/stats_dashboard.h"
#include "ui/status_indicator_widget.h"

namespace quillbay {

namespace {

// Which requests the batch review has commented on: the hook of the tiles' "AI" pill.
// Until the batch review exists no request carries it.
CommentedLookup batchCommentedLookup(StateContext &context)
{
    // The normal review pane and the full mode layout both take their lookup from here.
    Q_UNUSED(context);
    return {};
}

void updateReviewBadge(ReviewState &state, DesktopShell &shell)
{
    // While reviews are not configured the badge is 0 whatever the count; configured with 7
    // pending it is 7.
    shell.setReviewBadge(state.isConfigured() ? int(state.pendingCount()) : 0);
}

} // namespace

// A null result stands for a view that has no widget, so the caller must check for it.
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
    case ShellView::accountsSettings:
        return new AccountsSettingsWidget(context.get<ReviewState>(), parent);
    case ShellView::accountSwitcher:
        return new AccountSwitcherWidget(context.get<ReviewState>(), parent);
    case ShellView::normalReviewPane:
        return new NormalReviewPane(context.get<ReviewState>(), context.get<LocaleState>(),
                                    batchCommentedLookup(context), parent);
    case ShellView::statsDashboard:
        return new StatsDashboard(context.get<ReviewState>(), parent);
    case ShellView::fullStatsLayout:
        return new FullStatsLayout(context.get<ReviewState>(), parent);
    case ShellView::reviewCompact:
        return new ReviewCompact(context.get<ReviewState>(), context.get<LocaleState>(), parent);
    case ShellView::fullModeLayout:
        return new FullModeLayout(context, batchCommentedLookup(context), parent);
    // Named one by one instead of under a default label, so a compiler can warn about a view that
    // is not handled.
    case ShellView::fullTrainingLayout:
    case ShellView::trainingTab:
    case ShellView::blueprintTab:
    case ShellView::batchReviewPanel:
        break;
    }
    return nullptr;
}

// Meant to run once per shell: each call makes another status dot and adds another pair of
// connections.
void bindShellIndicators(StateContext &context, DesktopShell &shell)
{
    AppState &app = context.get<AppState>();
    shell.setStatusDot(new StatusDot(&app));
    const auto updateTitle = [&app, &shell] { shell.setTitle(qualityWindowTitle(app)); };
    // With the shell as context object the connection ends when the shell does, so the captured
    // reference to it is not used afterwards.
    QObject::connect(&app, &AppState::changed, &shell, updateTitle);
    // The signal reports later changes only, so the first title is set by hand; the badge below
    // works the same way.
    updateTitle();

    ReviewState &reviews = context.get<ReviewState>();
    QObject::connect(&reviews, &ReviewState::changed, &shell,
                     [&reviews, &shell] { updateReviewBadge(reviews, shell); });
    updateReviewBadge(reviews, shell);
}

} // namespace quillbay
