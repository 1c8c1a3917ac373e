/*
 * Builds the shell's single widgets on request and feeds the title bar from application state.
 * Each view is made with the caller's parent, either from the whole context or from just the state
 * objects it takes. AppState drives the status dot and the title, UpdateState the chip.
 */
#include "ui/shell/shell_views.h"

#include "state/app_state.h"
#include "state/locale_state.h"
#include "state/review_notifier.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/update_state.h"
#include "ui/accounts/account_views.h"
#include "ui/accounts/accounts_settings.h"
#include "ui/quality/quality_views.h"
#include "ui/quality/repo_picker_widget.h"
#include "ui/quality/status_indicator_widget.h"
#include "ui/reviews/review_compact.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/update_chip.h"

namespace quillbay {

QWidget *createShellView(ShellView view, StateContext &context, QWidget *parent)
{
    // Without a default branch, compilers that check enum switches can warn when a new ShellView
    // lacks a case.
    switch (view) {
    case ShellView::repoPicker:
        return new RepoPickerWidget(context, parent);
    case ShellView::qualityErrorBanner:
        return new QualityErrorBanner(context, parent);
    case ShellView::qualityCompact:
        return new QualityCompact(context, parent);
    case ShellView::accountsSettings: {
        auto *settings = new AccountsSettingsWidget(context.get<ReviewState>(), parent);
        settings->attach(context.get<ReviewNotifier>(), context.get<LocaleState>());
        return settings;
    }
    case ShellView::accountSwitcher:
        return new AccountSwitcherWidget(context.get<ReviewState>(), parent);
    case ShellView::reviewCompact:
        return new ReviewCompact(context.get<ReviewState>(), context.get<LocaleState>(), parent);
    case ShellView::none:
        break;
    }
    return nullptr;
}

void bindTitleBarIndicators(StateContext &context, TitleBar &titleBar)
{
    AppState &app = context.get<AppState>();
    // The dot is created without a parent; inserting it into the drag area's layout gives it one.
    titleBar.dragArea()->setStatusDot(new StatusDot(&app));
    const auto updateTitle = [&app, &titleBar] {
        titleBar.dragArea()->setTitle(qualityWindowTitle(app));
    };
    // The title bar is the receiver, so the connection ends before the captured reference could
    // dangle.
    QObject::connect(&app, &AppState::changed, &titleBar, updateTitle);
    // The signal reports only later changes, so the first title is set here.
    updateTitle();
    titleBar.setUpdateChip(new UpdateChip(context.get<UpdateState>()));
}

} // namespace quillbay
