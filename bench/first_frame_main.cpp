// Runs the app's start-up sequence and exits once the window has painted its first
// frame. Prints the milliseconds from entering main to that frame; the wrapper script
// times the whole process from the outside.
//   --bare  shows an empty frameless window of the same size instead, as the baseline
//   --bare-text  the same window painting one line of text in the app's interface font
//   --stay  keeps running after the first frame, for memory readings
#include "app/startup.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(QElapsedTimer &clock, bool quitAfter)
        : m_clock(clock)
        , m_quit(quitAfter)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()) {
            m_seen = true;
            // Report after this paint has finished and reached the screen.
            QTimer::singleShot(0, [this] {
                std::printf("first_frame_ms %.1f\n", m_clock.nsecsElapsed() / 1e6);
                std::fflush(stdout);
                if (m_quit)
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
    bool m_quit;
    bool m_seen = false;
};

// The cheapest window that shows text: one line in the app's font.
class OneLineWindow : public QWidget
{
public:
    OneLineWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(quillbay::theme::interfaceFont(13));
        painter.drawText(16, 32, QStringLiteral("Quillbay"));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    quillbay::Startup::prepareProcess();
    QApplication app(argc, argv);
    quillbay::Startup::configureApplication();
    const QStringList args = app.arguments();
    FirstPaintWatcher watcher(clock, !args.contains(QStringLiteral("--stay")));
    app.installEventFilter(&watcher);
    if (args.contains(QStringLiteral("--bare-text"))) {
        OneLineWindow window;
        window.resize(1100, 700);
        window.show();
        return app.exec();
    }
    if (args.contains(QStringLiteral("--bare"))) {
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.resize(1100, 700);
        window.show();
        return app.exec();
    }
    quillbay::Startup startup;
    return app.exec();
}
