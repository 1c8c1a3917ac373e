#pragma once

#include "ui/shell/shell_view.h"

class QWidget;

namespace quillbay {

class DesktopShell;
class StateContext;

// Creates the view for a place, or nullptr while that place shows nothing.
QWidget *createShellView(ShellView view, StateContext &context, QWidget *parent);

// Connects the shell's indicators (Reviews badge, working-copy title and status dot,
// update chip) to the state objects that feed them.
void bindShellIndicators(StateContext &context, DesktopShell &shell);

} // namespace quillbay
