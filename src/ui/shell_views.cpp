#include "ui/shell_views.h"

#include "state/app_state.h"
#include "state/state_context.h"
#include "ui/desktop_shell.h"
#include "ui/quality_views.h"
#include "ui/repo_picker_widget.h"
#include "ui/status_indicator_widget.h"

namespace quillbay {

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
    case ShellView::accountSwitcher:
    case ShellView::fullModeLayout:
    case ShellView::normalReviewPane:
    case ShellView::fullStatsLayout:
    case ShellView::statsDashboard:
    case ShellView::fullTrainingLayout:
    case ShellView::trainingTab:
    case ShellView::blueprintTab:
    case ShellView::batchReviewPanel:
    case ShellView::reviewCompact:
        break;
    }
    return nullptr;
}

void bindShellIndicators(StateContext &context, DesktopShell &shell)
{
    AppState &app = context.get<AppState>();
    shell.setStatusDot(new StatusDot(&app));
    const auto updateTitle = [&app, &shell] { shell.setTitle(qualityWindowTitle(app)); };
    QObject::connect(&app, &AppState::changed, &shell, updateTitle);
    updateTitle();
}

} // namespace quillbay
