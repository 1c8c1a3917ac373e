/*
 * A frameless top-level window that holds the shell and does its own edge resizing. An
 * application-wide event filter turns each pointer position over the window into a set of edges,
 * from which it picks the cursor and, on a left press, starts the system's resize. The startup
 * options go through the window control, which the shell also receives.
 */
#include "ui/shell/app_window.h"

#include "ui/shell/desktop_shell.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace quillbay {

namespace {
// Width in pixels of the band along each side that counts as a resize edge.
constexpr int resizeMargin = 5;
}

AppWindow::AppWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_control(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setMouseTracking(true);
    qApp->installEventFilter(this);
}

AppWindow::~AppWindow()
{
    qApp->removeEventFilter(this);
}

void AppWindow::applyStartupOptions()
{
    // The title bar is our own; the frameless hint is set at construction.
    m_control.setSize(QSize(1100, 700));
    m_control.setMinimumSize(QSize(700, 500));
    m_control.setAlwaysOnTop(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::color::pageBackground);
    setPalette(palette);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Quillbay"));
}

void AppWindow::setContext(StateContext &context)
{
    m_shell = new DesktopShell(context, m_control, this);
    layout()->addWidget(m_shell);
}

// In a window 1100 wide, x from 0 to 4 is the left edge and x from 1095 to 1099 the right one. A
// corner yields two edges. A maximized window has none, so its border pixels act as plain content.
Qt::Edges AppWindow::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    if (isMaximized())
        return edges;
    if (pos.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (pos.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

// The children cover the whole window, so the resize edges are found in every mouse
// event that lands in this window.
bool AppWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The event's own position is relative to the child under the pointer, so the global one is
    // mapped into this window.
    const Qt::Edges edges = edgesAt(mapFromGlobal(mouse->globalPos()));
    if (event->type() == QEvent::MouseMove) {
        // During a drag, such as a text selection that runs into the margin, the cursor stays as
        // it is.
        if (mouse->buttons() != Qt::NoButton)
            return false;
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            const bool mainDiagonal =
                edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            setCursor(mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else if (horizontal) {
            setCursor(Qt::SizeHorCursor);
        } else if (vertical) {
            setCursor(Qt::SizeVerCursor);
        } else {
            unsetCursor();
        }
        return false;
    }
    // The native window exists only once the widget has been created on screen. Consuming the
    // press keeps the child under the edge from taking it as a click.
    if (mouse->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return true;
    }
    return false;
}

} // namespace quillbay
