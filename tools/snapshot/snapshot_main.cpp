// Renders the window offscreen in a given mode, page, language and size to a PNG, so a
// view can be looked at without a display. Runs in a throwaway home folder.
#include "app/startup.h"
#include "state/app_state.h"
#include "state/locale_state.h"
#include "ui/shell/desktop_shell.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace quillbay;

namespace {

QSize parseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("USERPROFILE");

    Startup::prepareProcess();
    QApplication app(argc, argv);
    Startup::configureApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the Quillbay window to a PNG."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("mode"), QStringLiteral("review, normal or compact"),
         QStringLiteral("mode"), QStringLiteral("review")},
        {QStringLiteral("page"), QStringLiteral("page index 0..5"), QStringLiteral("page"),
         QStringLiteral("1")},
        {QStringLiteral("lang"), QStringLiteral("de, en, fr or es"), QStringLiteral("code"),
         QStringLiteral("de")},
        {QStringLiteral("size"), QStringLiteral("window size WxH (default: the mode's size)"),
         QStringLiteral("size")},
        {QStringLiteral("settings"), QStringLiteral("settings area open: on or off"),
         QStringLiteral("on|off"), QStringLiteral("on")},
        {QStringLiteral("repo"), QStringLiteral("working copy to choose before rendering"),
         QStringLiteral("path")},
        {QStringLiteral("settle"),
         QStringLiteral("milliseconds to wait for loads before rendering"), QStringLiteral("ms"),
         QStringLiteral("300")},
        {QStringLiteral("out"), QStringLiteral("PNG file to write"), QStringLiteral("file")},
    });
    parser.process(app);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fputs("--out FILE is required\n", stderr);
        return 2;
    }

    Startup startup;
    DesktopShell &shell = *startup.window().shell();
    const QString mode = parser.value(QStringLiteral("mode"));
    if (mode != QLatin1String("review"))
        shell.toggleFullMode();
    if (mode == QLatin1String("compact"))
        shell.toggleCompact();
    bool pageIsNumber = false;
    const int page = parser.value(QStringLiteral("page")).toInt(&pageIsNumber);
    if (!pageIsNumber || page < 0 || page >= shellPageCount) {
        std::fputs("--page takes 0 to 5\n", stderr);
        return 2;
    }
    shell.selectPage(ShellPage(page));
    if ((parser.value(QStringLiteral("settings")) == QLatin1String("on")) != shell.isSettingsOpen())
        shell.toggleSettings();
    QCoro::waitFor(
        startup.context().get<LocaleState>().setLocale(parser.value(QStringLiteral("lang"))));
    // The offscreen screen is small; size the window as on a real desktop.
    QSize size = parseSize(parser.value(QStringLiteral("size")));
    if (!size.isValid())
        size = mode == QLatin1String("compact")  ? QSize(400, 120)
               : mode == QLatin1String("normal") ? QSize(400, 580)
                                                 : QSize(1100, 700);
    startup.window().setMinimumSize(size.boundedTo(startup.window().minimumSize()));
    startup.window().resize(size);

    if (parser.isSet(QStringLiteral("repo")))
        QCoro::waitFor(
            startup.context().get<AppState>().setRepository(parser.value(QStringLiteral("repo"))));
    settle(parser.value(QStringLiteral("settle")).toInt());
    const QString out = parser.value(QStringLiteral("out"));
    if (!startup.window().grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
