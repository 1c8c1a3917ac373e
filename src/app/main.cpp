/*
 * Runs start-up around the creation of QApplication, then enters Qt's event loop.
 */
#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    quillbay::Startup::prepareProcess();
    QApplication app(argc, argv);
    quillbay::Startup::configureApplication();
    quillbay::Startup startup;
    return app.exec();
}
