#pragma once

#include "ui/shell/window_control.h"

#include <QWidget>

namespace quillbay {

class DesktopShell;
class StateContext;

// The frameless top-level window. It draws no frame of its own but keeps resize edges.
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);
    ~AppWindow() override;

    // Applies the start-up window options in their fixed order.
    void applyStartupOptions();
    // Puts the shell in; the window shows nothing before.
    void setContext(StateContext &context);

    WindowControl &windowControl() { return m_control; }
    DesktopShell *shell() const { return m_shell; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::Edges edgesAt(const QPoint &windowPos) const;

    WidgetWindowControl m_control;
    DesktopShell *m_shell = nullptr;
};

} // namespace quillbay
