// Runs the app's start-up sequence and exits once the window has painted its first
// frame. Prints the milliseconds from entering main to that frame; the wrapper script
// times the whole process from the outside.
#include "app/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaintWatcher : public QObject
{
public:
    explicit FirstPaintWatcher(QElapsedTimer &clock) : m_clock(clock) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()) {
            m_seen = true;
            // Report after this paint has finished and reached the screen.
            QTimer::singleShot(0, [this] {
                std::printf("first_frame_ms %.1f\n", m_clock.nsecsElapsed() / 1e6);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    quillbay::Startup::prepareProcess();
    QApplication app(argc, argv);
    quillbay::Startup::configureApplication();
    FirstPaintWatcher watcher(clock);
    app.installEventFilter(&watcher);
    quillbay::Startup startup;
    return app.exec();
}
