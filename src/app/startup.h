#pragma once

#include "state/state_context.h"
#include "ui/shell/app_window.h"

namespace quillbay {

// The process's start-up sequence after the QApplication exists: grammars, window
// options, state registrations, then the shell. Owns the context and the window; the
// window (and every view) goes before the state objects it reads.
class Startup
{
public:
    Startup();
    AppWindow &window() { return m_window; }
    StateContext &context() { return m_context; }

    // Application-wide settings that must be set before the QApplication is made.
    static void prepareProcess();
    // Settings of the running application (name, version, font).
    static void configureApplication();

private:
    StateContext m_context;
    AppWindow m_window;
};

} // namespace quillbay
