#include "ui/shell/window_control.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quillbay {

WidgetWindowControl::WidgetWindowControl(QWidget *window)
    : m_window(window)
{}

QSize WidgetWindowControl::size() const
{
    return m_window->size();
}

bool WidgetWindowControl::setSize(QSize size)
{
    // Never larger than the screen's free area.
    if (const QScreen *screen = m_window->screen())
        size = size.boundedTo(screen->availableSize());
    // Qt clamps a resize to the current minimum: lower it first when shrinking below it.
    const QSize minimum = m_window->minimumSize();
    if (size.width() < minimum.width() || size.height() < minimum.height())
        m_window->setMinimumSize(minimum.boundedTo(size));
    if (m_window->isMaximized())
        m_window->showNormal();
    m_window->resize(size);
    return true;
}

bool WidgetWindowControl::setMinimumSize(QSize size)
{
    m_window->setMinimumSize(size);
    return true;
}

void WidgetWindowControl::setAlwaysOnTop(bool on)
{
    // Changing the widget's flags would re-create and hide the window.
    m_window->winId();
    if (QWindow *handle = m_window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
}

void WidgetWindowControl::setOpacity(qreal opacity)
{
    m_window->setWindowOpacity(opacity);
}

void WidgetWindowControl::minimize()
{
    m_window->showMinimized();
}

void WidgetWindowControl::close()
{
    m_window->close();
}

void WidgetWindowControl::startMove()
{
    if (QWindow *handle = m_window->windowHandle())
        handle->startSystemMove();
}

void WidgetWindowControl::toggleMaximized()
{
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

} // namespace quillbay
