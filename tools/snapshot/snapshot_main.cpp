// Renders the window offscreen in a given mode, page, language and size to a PNG, so a
// view can be looked at without a display. Runs in a throwaway home folder.
#include "app/startup.h"
#include "state/app_state.h"
#include "state/blueprint_state.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inline_comment_form.h"
#include "ui/shell/desktop_shell.h"
#include "ui/shell/page_registry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace quillbay;

namespace {

// Returns an invalid size unless the text has exactly two parts around an "x"; an omitted option
// arrives as empty text and so ends up here too. main then falls back to the mode's own size.
QSize parseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

// Runs a nested event loop for the given time, so timers, queued signals and loads progress while
// main waits. A plain sleep would block them.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The review page's diff viewer that is on screen.
DiffViewerWidget *shownViewer(QWidget &window)
{
    // Takes the first visible viewer among all descendants of the window. When there is none, the
    // result is null and main skips the diff options.
    for (DiffViewerWidget *viewer : window.findChildren<DiffViewerWidget *>())
        if (viewer->isVisible())
            return viewer;
    return nullptr;
}

// Opens a comment form under the first line of a kind ("add" or "remove") and, given a
// text, posts it.
void openComment(DiffViewerWidget &viewer, const QString &kind, const QString &text)
{
    // Any kind other than "remove" counts as "add".
    const DiffLineType type =
        kind == QLatin1String("remove") ? DiffLineType::remove : DiffLineType::add;
    DiffListView *list = viewer.listView();
    const DiffListModel *model = list->diffModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const DiffRow diffRow = model->row(row);
        // The row kind is tested first, so the file and line indexes are used for the lookup only
        // on rows that stand for a diff line.
        if (diffRow.kind != DiffRowKind::line ||
            model->files()[diffRow.file].lines()[diffRow.a].type() != type)
            continue;
        list->toggleComment(diffRow.file, diffRow.a);
        // The form is fetched after the toggle, which is what opens it. The cast gives null if no
        // such form is there, and an empty text leaves the form open and unposted.
        auto *form = qobject_cast<InlineCommentForm *>(list->commentForm(diffRow.file));
        if (form && !text.isEmpty()) {
            form->editor()->setPlainText(text);
            form->post();
        }
        return;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin when QApplication is constructed, so this must be set before
    // that. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and the startup object, so it is destroyed after both and
    // the folder outlives everything that may write to it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // Keeps the real Windows profile folder from being found through this variable in place of the
    // temporary home.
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
        {QStringLiteral("gitlab"), QStringLiteral("GitLab instance (the demo host) to connect"),
         QStringLiteral("url")},
        {QStringLiteral("select"), QStringLiteral("request number to select"),
         QStringLiteral("number")},
        {QStringLiteral("blueprint"),
         QStringLiteral("blueprint repository to check against, with the demo's protected paths"),
         QStringLiteral("repo")},
        {QStringLiteral("split"), QStringLiteral("show the diff side by side")},
        {QStringLiteral("collapse"), QStringLiteral("collapse the first N file sections"),
         QStringLiteral("count")},
        {QStringLiteral("comment"),
         QStringLiteral("open a comment form on the first add or remove line"),
         QStringLiteral("add|remove")},
        {QStringLiteral("comment-text"), QStringLiteral("text to post from the comment form"),
         QStringLiteral("text")},
    });
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // parsed input. Exit code 2 marks bad arguments found here, 1 a failed write.
    parser.process(app);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fputs("--out FILE is required\n", stderr);
        return 2;
    }

    // Widgets need a living QApplication, so this comes after it; as a later local it is also
    // destroyed first.
    Startup startup;
    DesktopShell &shell = *startup.window().shell();
    const QString mode = parser.value(QStringLiteral("mode"));
    // Compact takes both toggles, normal only the first. They flip the current state rather than
    // set one, so the result depends on the mode the window starts in.
    if (mode != QLatin1String("review"))
        shell.toggleFullMode();
    if (mode == QLatin1String("compact"))
        shell.toggleCompact();
    // toInt gives 0 on failure, which would pass for page 0; the flag tells the two apart. The
    // registry lookup then rejects numbers without a page.
    bool pageIsNumber = false;
    const int page = parser.value(QStringLiteral("page")).toInt(&pageIsNumber);
    if (!pageIsNumber || !PageRegistry::standard().find(ShellPage(page))) {
        std::fputs("--page takes 0 to 5\n", stderr);
        return 2;
    }
    shell.selectPage(ShellPage(page));
    // Toggles only when the wanted and current states differ, so an area already as requested is
    // left alone. Any value but "on" means closed.
    if ((parser.value(QStringLiteral("settings")) == QLatin1String("on")) != shell.isSettingsOpen())
        shell.toggleSettings();
    // waitFor keeps the event loop running until the task completes, so the steps below start with
    // the language already applied.
    QCoro::waitFor(
        startup.context().get<LocaleState>().setLocale(parser.value(QStringLiteral("lang"))));
    // The offscreen screen is small; size the window as on a real desktop.
    QSize size = parseSize(parser.value(QStringLiteral("size")));
    if (!size.isValid())
        size = mode == QLatin1String("compact")  ? QSize(400, 120)
               : mode == QLatin1String("normal") ? QSize(400, 580)
                                                 : QSize(1100, 700);
    // Lowers the minimum where the requested size is smaller, since resize would otherwise be held
    // at the old minimum. For example, a request of 400x120 against a minimum of 600x100 gives a
    // new minimum of 400x100.
    startup.window().setMinimumSize(size.boundedTo(startup.window().minimumSize()));
    startup.window().resize(size);

    if (parser.isSet(QStringLiteral("repo")))
        QCoro::waitFor(
            startup.context().get<AppState>().setRepository(parser.value(QStringLiteral("repo"))));
    ReviewState &review = startup.context().get<ReviewState>();
    // The account is added before the selection below, which searches the inbox for the requested
    // number.
    if (parser.isSet(QStringLiteral("gitlab"))) {
        QCoro::waitFor(review.addAccount(ProviderType::gitlab, QStringLiteral("demo-token"),
                                         QStringLiteral("Demo"),
                                         parser.value(QStringLiteral("gitlab"))));
    }
    if (parser.isSet(QStringLiteral("blueprint"))) {
        const BlueprintConfig config(parser.value(QStringLiteral("blueprint")),
                                     QStringLiteral("main"), std::nullopt,
                                     {QStringLiteral("deploy/**"), QStringLiteral("**/Makefile"),
                                      QStringLiteral("go.mod"), QStringLiteral(".gitlab-ci.yml")});
        QCoro::waitFor(startup.context().get<BlueprintState>().updateConfig(config));
    }
    if (parser.isSet(QStringLiteral("select"))) {
        const qint64 number = parser.value(QStringLiteral("select")).toLongLong();
        // A number that matches no pending request selects nothing, and the run goes on to render
        // the page as it is.
        for (const ReviewRequest &request : review.inbox().pendingReviews())
            if (request.number() == number)
                QCoro::waitFor(review.selectPr(request));
    }
    // Gives the page time to react to the selection before its viewer is looked up; the longer,
    // adjustable wait comes after the viewer options are applied.
    settle(100);
    if (DiffViewerWidget *viewer = shownViewer(startup.window())) {
        viewer->setSplit(parser.isSet(QStringLiteral("split")));
        // An absent option reads as 0, so nothing is collapsed; a count of 2 toggles sections 0
        // and 1.
        const int collapse = parser.value(QStringLiteral("collapse")).toInt();
        for (int file = 0; file < collapse; ++file)
            viewer->listView()->toggleCollapsed(file);
        if (parser.isSet(QStringLiteral("comment")))
            openComment(*viewer, parser.value(QStringLiteral("comment")),
                        parser.value(QStringLiteral("comment-text")));
    }
    // Lets work started by the steps above, such as a posted comment, reach the widgets before the
    // picture is taken.
    settle(parser.value(QStringLiteral("settle")).toInt());
    const QString out = parser.value(QStringLiteral("out"));
    // grab renders the widget tree into a pixmap without needing a screen. save reports failure
    // through its result, for instance when the folder does not exist.
    if (!startup.window().grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
