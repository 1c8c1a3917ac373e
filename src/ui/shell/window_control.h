#pragma once

#include <QSize>

class QWidget;

namespace quillbay {

// The window-manager operations the shell uses. Each call completes before it returns;
// false means the call failed and the caller stops its sequence.
class WindowControl
{
public:
    virtual ~WindowControl() = default;
    virtual QSize size() const = 0;
    virtual bool setSize(QSize size) = 0;
    virtual bool setMinimumSize(QSize size) = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual void setOpacity(qreal opacity) = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    virtual void startMove() = 0;
    virtual void toggleMaximized() = 0;
};

// WindowControl of a real top-level widget.
class WidgetWindowControl : public WindowControl
{
public:
    explicit WidgetWindowControl(QWidget *window);

    QSize size() const override;
    bool setSize(QSize size) override;
    bool setMinimumSize(QSize size) override;
    void setAlwaysOnTop(bool on) override;
    void setOpacity(qreal opacity) override;
    void minimize() override;
    void close() override;
    void startMove() override;
    void toggleMaximized() override;

private:
    QWidget *m_window;
};

} // namespace quillbay
