#include "ui/shell_views.h"

#include "ui/desktop_shell.h"

namespace quillbay {

QWidget *createShellView(ShellView view, StateContext &context, QWidget *parent)
{
    Q_UNUSED(context);
    Q_UNUSED(parent);
    switch (view) {
    case ShellView::repoPicker:
    case ShellView::accountsSettings:
    case ShellView::accountSwitcher:
    case ShellView::qualityErrorBanner:
    case ShellView::qualityMainContent:
    case ShellView::fullQualityLayout:
    case ShellView::fullModeLayout:
    case ShellView::normalReviewPane:
    case ShellView::fullStatsLayout:
    case ShellView::statsDashboard:
    case ShellView::fullTrainingLayout:
    case ShellView::trainingTab:
    case ShellView::blueprintTab:
    case ShellView::batchReviewPanel:
    case ShellView::qualityCompact:
    case ShellView::reviewCompact:
        break;
    }
    return nullptr;
}

void bindShellIndicators(StateContext &context, DesktopShell &shell)
{
    Q_UNUSED(context);
    Q_UNUSED(shell);
}

} // namespace quillbay
