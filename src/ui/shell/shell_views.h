#pragma once

#include "ui/shell/shell_view.h"

class QWidget;

namespace quillbay {

class StateContext;
class TitleBar;

// Creates the view for a place, or nullptr while that place shows nothing.
QWidget *createShellView(ShellView view, StateContext &context, QWidget *parent);

// Connects the title bar's indicators (working-copy title and status dot, update chip) to
// the state objects that feed them.
void bindTitleBarIndicators(StateContext &context, TitleBar &titleBar);

} // namespace quillbay
