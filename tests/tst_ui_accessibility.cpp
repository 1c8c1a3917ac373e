/*
 * Runs the real application window against a demo review host and a fake model server, and checks
 * what a screen reader or keyboard user would get from it. The window, the states and the servers
 * are created once in initTestCase and shared by the tests, so each test first brings page, mode
 * and selection to what it needs. Accessibility events pass through listen() into the list
 * heard(), which tests clear just before the action they watch. Names and roles are read from the
 * accessible interfaces and compared with the models behind the lists. Many steps finish later in
 * the event loop, hence the waiting checks.
 */
#include "app/app_context.h"
#include "loopback_demo_host.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "support/fake_ollama_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/accessibility/accessibility.h"
#include "ui/accessibility/focus_ring.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inbox_list.h"
#include "ui/reviews/review_composer_widget.h"
#include "ui/shell/app_window.h"
#include "ui/shell/desktop_shell.h"
#include "ui/shell/page_registry.h"
#include "ui/shell/title_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QtGui/private/qguiapplication_p.h>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// Roles a user operates: each needs a name a screen reader can say.
bool isControl(QAccessible::Role role)
{
    // List items and plain text are left out here. The painted rows of the inbox and the diff have
    // tests of their own.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Makes a finding traceable in the failure message, in the form "QToolButton#name in
// quillbay::TitleBar". The part after # is left out when the object has no name.
QString describe(QAccessibleInterface *iface)
{
    // Null for items that are painted and have no object of their own.
    QObject *object = iface->object();
    QString what = object ? QString::fromLatin1(object->metaObject()->className())
                          : QStringLiteral("(no object)");
    if (object && !object->objectName().isEmpty())
        what += QLatin1Char('#') + object->objectName();
    // Skips plain QWidget containers, whose class name would not tell where the control sits, and
    // stops at the nearest parent of another class.
    for (QObject *up = object ? object->parent() : nullptr; up; up = up->parent())
        if (up->metaObject()->className() != QByteArray("QWidget")) {
            what += QStringLiteral(" in ") + QString::fromLatin1(up->metaObject()->className());
            break;
        }
    return what;
}

// The shown controls below an interface that have no name.
void collectUnnamed(QAccessibleInterface *iface, QStringList &unnamed, int depth = 0)
{
    // An invisible interface ends the search for everything below it too, so hidden pages do not
    // count. The depth limit keeps the recursion finite.
    if (!iface || depth > 60 || iface->state().invisible)
        return;
    // A name made of spaces counts as no name, since nothing would be spoken.
    if (isControl(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

// What assistive technology was told: the event, and the name of the item it is about.
struct HeardEvent
{
    QAccessible::Event type;
    // Serves to tell which widget sent the event.
    QObject *object;
    // Index of the item inside the object, or -1 when the event is about the object itself.
    int child;
    // Read when the event arrives, as the item's text may be different by the time a test looks.
    QString name;
};
// Global because Qt takes the update handler as a plain function pointer, which cannot carry a
// test object along.
QList<HeardEvent> &heard()
{
    static QList<HeardEvent> events;
    return events;
}
void listen(QAccessibleEvent *event)
{
    // Other events, such as changed names or values, would get in the way of the checks on the
    // last event heard.
    if (event->type() != QAccessible::Focus && event->type() != QAccessible::Selection)
        return;
    // For an event with a child index this is the interface of that child, so the name is that of
    // the row and not of the list.
    QAccessibleInterface *iface = event->accessibleInterface();
    heard().append({event->type(), event->object(), event->child(),
                    iface ? iface->text(QAccessible::Name) : QString()});
}

// The first row of a kind, for unified lines also of a line type; -1 when there is none.
int firstRow(const DiffListModel &model, DiffRowKind kind,
             std::optional<DiffLineType> type = std::nullopt)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const DiffRow &diffRow = model.row(row);
        if (diffRow.kind != kind)
            continue;
        // Pass a type just for unified line rows: a is used as an index into the file's lines, and
        // in a split row it can be negative for an empty cell.
        if (!type || model.files()[diffRow.file].lines()[diffRow.a].type() == *type)
            return row;
    }
    return -1;
}

} // namespace

// The window as a screen reader meets it: every control named, the painted lists spoken,
// the diff driven by keys alone.
class AccessibilityTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    // Declared in the order of creation. Later members use earlier ones: the context works with
    // the servers and the home, the window with the context.
    std::unique_ptr<FakeOllamaServer> ollama;
    std::unique_ptr<demo::LoopbackDemoHost> host;
    std::unique_ptr<StateContext> context;
    std::unique_ptr<AppWindow> window;

    DesktopShell &shell() { return *window->shell(); }

    // The window may hold more than one viewer, so the visible one is picked. Null when the page
    // on show has none.
    DiffViewerWidget *shownViewer() const
    {
        for (DiffViewerWidget *viewer : window->findChildren<DiffViewerWidget *>())
            if (viewer->isVisible())
                return viewer;
        return nullptr;
    }

    QStringList unnamedControls()
    {
        QStringList unnamed;
        collectUnnamed(QAccessible::queryAccessibleInterface(window.get()), unnamed);
        return unnamed;
    }

    // Brings the shell to the review page from whatever the test before left. The shell offers
    // toggles, so each is used only when its state is wrong. With withRequest the first pending
    // request is selected, otherwise the selection is cleared.
    DesktopShell &reviewPage(bool withRequest)
    {
        if (shell().isCompact())
            shell().toggleCompact();
        if (!shell().isReviewMode())
            shell().toggleFullMode();
        shell().selectPage(ShellPage::reviews);
        if (shell().isSettingsOpen())
            shell().toggleSettings();
        ReviewState &review = context->get<ReviewState>();
        if (withRequest) {
            // Relies on initTestCase, which waits until the inbox has at least one pending
            // request.
            const ReviewRequest first = review.inbox().pendingReviews().first();
            // A request that is already selected is not loaded again, so its diff stays as it is.
            if (!review.selectedPr() || review.selectedPr()->url() != first.url())
                runTask(review.selectPr(first));
        } else if (review.selectedPr()) {
            runTask(review.selectPr(std::nullopt));
        }
        return shell();
    }

    // Waits until the viewer has left its loading or empty state. Null when no viewer is visible
    // or the content does not come in time, so callers verify the result before use.
    DiffListView *shownDiff()
    {
        DiffViewerWidget *viewer = shownViewer();
        if (!viewer)
            return nullptr;
        if (!QTest::qWaitFor([&] { return viewer->page() == DiffViewerWidget::Page::content; }))
            return nullptr;
        return viewer->listView();
    }

    // Returns after the switch is complete, so texts read next are in the new language.
    void setLanguage(const char *code)
    {
        runTask(context->get<LocaleState>().setLocale(QString::fromLatin1(code)));
    }

private Q_SLOTS:
    // The order counts: credential store and config first, then the states that read them, then
    // accessibility, and the window last.
    void initTestCase()
    {
        home = std::make_unique<TempHome>();
        ollama = std::make_unique<FakeOllamaServer>();
        host = std::make_unique<demo::LoopbackDemoHost>();
        // Keeps the demo token in memory, so the test does not touch the credential store of the
        // machine it runs on.
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        nlohmann::ordered_json config;
        config["app_locale"] = "de";
        config["ollama_enabled"] = true;
        // The fake server picks its address at run time, so the config is put together here.
        config["ollama_url"] = ollama->url().toStdString();
        config["ollama_model"] = "codellama:7b";
        home->writeConfig(QByteArray::fromStdString(config.dump(2)));

        context = std::make_unique<StateContext>();
        registerStateObjects(*context);
        // As when a screen reader is attached: Qt then sends its accessibility events.
        QPlatformAccessibility *platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        // From here on the events go to listen() instead of to the platform.
        QAccessible::installUpdateHandler(listen);
        // Done before the window is created, so that its widgets find the accessibility code in
        // place when they are first asked for an interface.
        installAccessibility(context->get<LocaleState>());
        window = std::make_unique<AppWindow>();
        window->resize(1100, 700);
        window->show();
        window->setContext(*context);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // Without an active window there is no focus widget, and the tests that press keys and
        // follow the focus would fail.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        ReviewState &review = context->get<ReviewState>();
        // The account is added after the stored ones are read, so the two do not overlap.
        QTRY_VERIFY(!review.isInitializing());
        runTask(review.addAccount(ProviderType::gitlab, QStringLiteral("demo-token"),
                                  QStringLiteral("Demo"), QString::fromStdString(host->base())));
        // The tests take the first request without checking, so the inbox must be filled before
        // the first of them runs.
        QTRY_VERIFY(!review.inbox().pendingReviews().isEmpty());
        QTRY_VERIFY(context->get<OllamaState>().available());
        QTRY_VERIFY(!context->get<OllamaState>().models().isEmpty());
        // Gives the batch review something to show, so its controls are part of the search for
        // names.
        context->get<BatchReviewState>().buildQueue(review);
    }

    void cleanupTestCase()
    {
        // Taken out first, as closing the window can send further events. After that everything
        // goes in reverse order of creation, so nothing outlives what it uses.
        QAccessible::installUpdateHandler(nullptr);
        window.reset();
        context.reset();
        host.reset();
        ollama.reset();
        home.reset();
    }

    // Each row is a state of the shell: mode, page, open settings and selected request.
    void everyShownControlHasAName_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("request");
        // The page count comes from the registry, so a page added there is covered without a
        // change here.
        for (int page = 0; page < int(PageRegistry::standard().pages().size()); ++page)
            QTest::addRow("review page %d", page) << "review" << page << false << true;
        QTest::addRow("review settings quality") << "review" << 0 << true << false;
        QTest::addRow("review settings reviews") << "review" << 1 << true << false;
        QTest::addRow("review inbox, nothing selected") << "review" << 1 << false << false;
        for (int page = 0; page < 5; ++page)
            QTest::addRow("normal page %d", page) << "normal" << page << false << false;
        QTest::addRow("normal diff") << "normal" << 1 << false << true;
        QTest::addRow("normal settings") << "normal" << 1 << true << false;
        QTest::addRow("compact") << "compact" << 1 << false << false;
    }
    // Sets up the state of the row, then walks the accessible tree of the entire window and lists
    // each control without a name.
    void everyShownControlHasAName()
    {
        QFETCH(QString, mode);
        QFETCH(int, page);
        QFETCH(bool, settings);
        QFETCH(bool, request);
        if (shell().isCompact())
            shell().toggleCompact();
        // Compact mode has been left by now. For a "compact" row this leaves review mode too, and
        // the next step then enters compact mode from the normal one.
        if (shell().isReviewMode() != (mode == QLatin1String("review")))
            shell().toggleFullMode();
        if (mode == QLatin1String("compact"))
            shell().toggleCompact();
        shell().selectPage(ShellPage(page));
        if (shell().isSettingsOpen() != settings)
            shell().toggleSettings();
        ReviewState &review = context->get<ReviewState>();
        if (request) {
            const ReviewRequest first = review.inbox().pendingReviews().first();
            if (!review.selectedPr() || review.selectedPr()->url() != first.url())
                runTask(review.selectPr(first));
        } else if (review.selectedPr()) {
            runTask(review.selectPr(std::nullopt));
        }
        // Gives the pages time to build and lay out what the new selection brings.
        QTest::qWait(50);
        if (request && page == int(ShellPage::reviews)) {
            // An open comment form shows its own controls.
            DiffViewerWidget *viewer = shownViewer();
            QVERIFY(viewer);
            QTRY_COMPARE(viewer->page(), DiffViewerWidget::Page::content);
            const DiffListModel *model = viewer->listView()->diffModel();
            // One form is enough, so the loop stops at the first line row. File headers and other
            // kinds of row cannot hold it.
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->row(row).kind == DiffRowKind::line) {
                    viewer->listView()->toggleComment(model->row(row).file, model->row(row).a);
                    break;
                }
        }
        const QStringList unnamed = unnamedControls();
        // QVERIFY2 leaves the function on failure, so the forms are closed before it. Otherwise an
        // open form would carry over into the next row.
        if (request && page == int(ShellPage::reviews))
            shownViewer()->closeCommentForms();
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("%1 without a name:\n  ").arg(unnamed.size()) +
                            unnamed.join(QStringLiteral("\n  "))));
    }

    // The tiles are painted and are no widgets, so everything a screen reader learns of them comes
    // from the list's accessible children.
    void inboxTileSpeaks()
    {
        setLanguage("de");
        // Starts without a selected request. Otherwise the tile might already be selected and
        // pressing it would announce nothing.
        reviewPage(false);
        InboxListView *list = nullptr;
        for (InboxListView *candidate : window->findChildren<InboxListView *>())
            if (candidate->isVisible())
                list = candidate;
        QVERIFY(list);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Pending Reviews"));
        // One child per model row, which is why row numbers can be used as child indexes below.
        QCOMPARE(iface->childCount(), list->model()->rowCount());

        const InboxListModel &model = list->inboxModel();
        QCOMPARE(model.kindAt(0), InboxListModel::RowKind::request);
        // A row number is not an index into the requests, as rows can be of other kinds.
        // itemIndexAt() translates it.
        const ReviewRequest request = model.content().requests[model.itemIndexAt(0)];
        QAccessibleInterface *tile = iface->child(0);
        QCOMPARE(tile->role(), QAccessible::ListItem);
        QCOMPARE(tile->text(QAccessible::Name), request.title());
        const QString description = tile->text(QAccessible::Description);
        // Gives for example "group/app, #7, von @dev, vor ". The age that follows depends on the
        // clock, so just the beginning is compared.
        const QString expectedStart = QStringLiteral("%1, #%2, von @%3, vor ")
                                          .arg(request.repo())
                                          .arg(request.number())
                                          .arg(request.author());
        QVERIFY2(description.startsWith(expectedStart), qPrintable(description));
        QCOMPARE(description.contains(QStringLiteral("Entwurf")), request.isDraft());
        QCOMPARE(iface->indexOfChild(tile), 0);
        QVERIFY(!tile->state().selected);

        // Choosing the tile by its action selects the request, and that is announced.
        heard().clear();
        // The way assistive technology presses a tile, without mouse or keys. The selection
        // follows later, hence the waiting checks.
        tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(context->get<ReviewState>().selectedPr());
        QCOMPARE(context->get<ReviewState>().selectedPr()->url(), request.url());
        QTRY_VERIFY(tile->state().selected);
        // Searches all events, as focus events may come before or after the selection.
        QTRY_VERIFY(std::any_of(heard().cbegin(), heard().cend(), [&](const HeardEvent &event) {
            return event.type == QAccessible::Selection && event.object == list &&
                   event.child == 0 && event.name == request.title();
        }));

        // Keys move the focused tile, and each move is announced with the tile's title.
        list->setFocus(Qt::TabFocusReason);
        // Placed before heard() is cleared, so that this move is not mistaken for the one made by
        // the key.
        list->setCurrentIndex(model.index(0));
        heard().clear();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY(!heard().isEmpty());
        QCOMPARE(heard().last().type, QAccessible::Focus);
        QCOMPARE(heard().last().child, 1);
        QCOMPARE(heard().last().name, iface->child(1)->text(QAccessible::Name));
        QVERIFY(iface->child(1)->state().focused);
        // Compares pointers: the list has to hand out the same interface each time it is asked for
        // the same row.
        QCOMPARE(iface->focusChild(), iface->child(1));
    }

    // The words the spoken rows are made of, per language. The rows are put together from them in
    // the test, so both languages go through the same checks.
    void diffRowSpeaks_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("unchanged");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("German") << "de"
                                << "Zeile"
                                << "hinzugefügt"
                                << "entfernt"
                                << "unverändert"
                                << "Links"
                                << "Rechts";
        QTest::newRow("English") << "en"
                                 << "Line"
                                 << "added"
                                 << "removed"
                                 << "unchanged"
                                 << "Left"
                                 << "Right";
    }
    // Checks a diff row in unified view, a file header, and a row in side-by-side view, in that
    // order.
    void diffRowSpeaks()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(QString, added);
        QFETCH(QString, removed);
        QFETCH(QString, unchanged);
        QFETCH(QString, left);
        QFETCH(QString, right);
        setLanguage(qPrintable(language));
        reviewPage(true);
        DiffListView *list = shownDiff();
        QVERIFY(list);
        // Rows of the kind "line" belong to the unified view, and the searches below look for that
        // kind.
        shownViewer()->setSplit(false);
        const DiffListModel &model = *list->diffModel();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(iface->role(), QAccessible::List);
        // The list itself tells the key for moving between changes, as it cannot be seen from the
        // rows.
        QVERIFY(iface->text(QAccessible::Description).contains(QStringLiteral("F7")));
        QCOMPARE(iface->childCount(), model.rowCount());

        const auto lineOf = [&](int row) {
            return model.files()[model.row(row).file].lines()[model.row(row).a];
        };
        // Gives for example "Zeile 12, hinzugefügt: return x;". Kind and text go in with one arg()
        // call, so a %1 inside the code text is not taken for a place marker.
        const auto entry = [&](const QString &kind, int number, const QString &text) {
            return QStringLiteral("%1 %2, %3: %4").arg(line).arg(number).arg(kind, text);
        };
        const int addRow = firstRow(model, DiffRowKind::line, DiffLineType::add);
        const int removeRow = firstRow(model, DiffRowKind::line, DiffLineType::remove);
        const int contextRow = firstRow(model, DiffRowKind::line, DiffLineType::context);
        QVERIFY(addRow >= 0 && removeRow >= 0 && contextRow >= 0);
        // An added line is read with its number in the new file, a removed one with its number in
        // the old file, as each exists in that file alone. An unchanged line has both and is read
        // with the new one.
        QCOMPARE(iface->child(addRow)->text(QAccessible::Name),
                 entry(added, *lineOf(addRow).newLine(), lineOf(addRow).content()));
        QCOMPARE(iface->child(removeRow)->text(QAccessible::Name),
                 entry(removed, *lineOf(removeRow).oldLine(), lineOf(removeRow).content()));
        QCOMPARE(iface->child(contextRow)->text(QAccessible::Name),
                 entry(unchanged, *lineOf(contextRow).newLine(), lineOf(contextRow).content()));
        QCOMPARE(iface->child(addRow)->role(), QAccessible::ListItem);

        // The file header: path, status, counts and the viewed state, and whether it is open.
        const PrFile &file = model.files()[0];
        QAccessibleInterface *header = iface->child(model.fileRow(0));
        const QString headerName = header->text(QAccessible::Name);
        // A renamed file is read as "old.cpp → new.cpp", any other by its name alone.
        const QString path = file.previousFilename() ? *file.previousFilename() +
                                                           QStringLiteral(" → ") + file.filename()
                                                     : file.filename();
        QVERIFY2(headerName.startsWith(path + QStringLiteral(", ")), qPrintable(headerName));
        // For 3 additions and 1 deletion in German this is "3 hinzugefügt, 1 entfernt". Status and
        // viewed state stand around it and are not compared.
        QVERIFY2(headerName.contains(QStringLiteral("%1 %2, %3 %4")
                                         .arg(file.additions())
                                         .arg(added)
                                         .arg(file.deletions())
                                         .arg(removed)),
                 qPrintable(headerName));
        QVERIFY(header->state().expanded);
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(model.isCollapsed(0));
        // The header is asked for again, since folding the file changes the rows.
        QVERIFY(iface->child(model.fileRow(0))->state().collapsed);
        // Unfolds the file, so that its lines are there for the search below.
        list->toggleCollapsed(0);

        // Side by side: one item tells both cells.
        shownViewer()->setSplit(true);
        int pairRow = -1;
        for (int row = 0; row < model.rowCount() && pairRow < 0; ++row) {
            const DiffRow &diffRow = model.row(row);
            // Both cells must be filled and show different lines. An unchanged line has the same
            // index on both sides and would not be read as removed and added.
            if (diffRow.kind == DiffRowKind::splitLine && diffRow.a >= 0 && diffRow.b >= 0 &&
                diffRow.a != diffRow.b)
                pairRow = row;
        }
        QVERIFY(pairRow >= 0);
        const PrDiffLines &lines = model.files()[model.row(pairRow).file].lines();
        const PrDiffLine &oldLine = lines[model.row(pairRow).a];
        const PrDiffLine &newLine = lines[model.row(pairRow).b];
        // The old line is read under the left side and the new one under the right, as in "Links:
        // Zeile 4, entfernt: a; Rechts: Zeile 4, hinzugefügt: b".
        QCOMPARE(iface->child(pairRow)->text(QAccessible::Name),
                 QStringLiteral("%1: %2; %3: %4")
                     .arg(left, entry(removed, *oldLine.oldLine(), oldLine.content()), right,
                          entry(added, *newLine.newLine(), newLine.content())));
        // Puts view and language back, as the last two tests set neither.
        shownViewer()->setSplit(false);
        setLanguage("de");
    }

    // Walks through the diff by keys: from change to change, into a comment form and out again,
    // and from the review comment field back to the list.
    void keysDriveTheDiff()
    {
        setLanguage("de");
        reviewPage(true);
        DiffListView *list = shownDiff();
        QVERIFY(list);
        shownViewer()->setSplit(false);
        const DiffListModel &model = *list->diffModel();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
        const auto isChange = [&](int row) {
            // Row -1 counts as unchanged, so the loop below can ask for the row before the first.
            if (row < 0 || model.row(row).kind != DiffRowKind::line)
                return false;
            const DiffLineType type =
                model.files()[model.row(row).file].lines()[model.row(row).a].type();
            return type == DiffLineType::add || type == DiffLineType::remove;
        };
        // The block starts as a reader counts them: a change after something unchanged.
        QList<int> starts;
        // With rows header, unchanged, removed, added, unchanged, added, the starts are 2 and 5: a
        // removed line and the added one after it are one block.
        for (int row = 0; row < model.rowCount(); ++row)
            if (isChange(row) && !isChange(row - 1))
                starts << row;
        // Two blocks are needed to go forward twice and back once.
        QVERIFY(starts.size() >= 2);

        list->setFocus(Qt::TabFocusReason);
        // Begins at the header of the first file, so that the first F7 has to land on the first
        // block.
        list->setCurrentIndex(model.index(model.fileRow(0)));
        heard().clear();
        // Sent to the window and not to the list, as the key has to work wherever the focus is.
        QTest::keyClick(window.get(), Qt::Key_F7);
        QCOMPARE(list->currentIndex().row(), starts[0]);
        QTest::keyClick(window.get(), Qt::Key_F7);
        QCOMPARE(list->currentIndex().row(), starts[1]);
        QVERIFY(!heard().isEmpty());
        // A reference into the list of events, good until the next event is added. The checks on
        // it therefore come before the next key.
        const HeardEvent &announced = heard().last();
        QCOMPARE(announced.type, QAccessible::Focus);
        QCOMPARE(announced.object, list);
        QCOMPARE(announced.child, starts[1]);
        QCOMPARE(announced.name, iface->child(starts[1])->text(QAccessible::Name));
        QVERIFY2(announced.name.startsWith(QStringLiteral("Zeile ")), qPrintable(announced.name));
        QTest::keyClick(window.get(), Qt::Key_F7, Qt::ShiftModifier);
        QCOMPARE(list->currentIndex().row(), starts[0]);

        // c opens the form on the focused line; Esc closes it and returns to the line.
        const DiffRow lineRow = model.row(starts[0]);
        QTest::keyClick(window.get(), Qt::Key_C);
        QVERIFY(list->commentForm(lineRow.file));
        // The focus may sit on any field inside the form, so the form is asked whether it contains
        // it.
        QTRY_VERIFY(list->commentForm(lineRow.file)->isAncestorOf(QApplication::focusWidget()));
        // Typed into the form, c is a letter like any other.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C);
        QVERIFY(list->commentForm(lineRow.file));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!list->commentForm(lineRow.file));
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), starts[0]);

        // In the review comment field the letter keys type text and F7 still moves.
        QPlainTextEdit *comment = shownViewer()->composer()->editor();
        comment->setFocus(Qt::TabFocusReason);
        // Starts from an empty field, so that the comparison sees just the typed letters.
        comment->clear();
        QTest::keyClicks(comment, QStringLiteral("cvs"));
        QCOMPARE(comment->toPlainText(), QStringLiteral("cvs"));
        QVERIFY(!list->commentForm(lineRow.file));
        comment->clear();
        QTest::keyClick(window.get(), Qt::Key_F7);
        QCOMPARE(QApplication::focusWidget(), list);
        // Which change comes next depends on where the list stood, so it is enough that the row is
        // one.
        QVERIFY(isChange(list->currentIndex().row()));
    }

    // Goes once round the window with Tab. The focus may stay in a part for several stops but may
    // not go back to an earlier one.
    void tabFollowsTheReadingOrder()
    {
        reviewPage(true);
        QVERIFY(shownDiff());
        // The parts of the review page in the order they are read.
        const QList<QByteArray> order{"quillbay::TitleBar",
                                      "quillbay::FullNavSidebar",
                                      "quillbay::PrListPane",
                                      "quillbay::DiffToolbar",
                                      "quillbay::PrHeaderBar",
                                      "quillbay::DiffListView",
                                      "quillbay::ReviewComposerWidget",
                                      "quillbay::OllamaPanelWidget"};
        // The index of the nearest listed part around a widget, or -1 when it lies in none.
        const auto partOf = [&](QWidget *widget) {
            for (QWidget *up = widget; up; up = up->parentWidget())
                if (const int at = order.indexOf(up->metaObject()->className()); at >= 0)
                    return at;
            return -1;
        };
        shell().titleBar()->pinButton()->setFocus(Qt::TabFocusReason);
        QStringList visited;
        int last = 0;
        QSet<int> reached;
        // The limit ends the test if the focus does not get back to the pin button.
        for (int step = 0; step < 120; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == shell().titleBar()->pinButton())
                break;
            const int part = partOf(focus);
            visited << QStringLiteral("%1 (%2)").arg(focus->metaObject()->className()).arg(part);
            // Stops outside the listed parts are noted for the message but do not affect the
            // order.
            if (part < 0)
                continue;
            // Parts 0, 0, 1, 3 pass, while a step from 3 back to 2 fails and prints the path so
            // far.
            QVERIFY2(part >= last, qPrintable(visited.join(QStringLiteral(" → "))));
            last = part;
            reached.insert(part);
        }
        // Each part has to be reached. The pin button is where the round starts and ends and is
        // not counted, so the title bar needs another stop besides it.
        QVERIFY2(reached.size() == order.size(), qPrintable(visited.join(QStringLiteral(" → "))));
    }

    void focusIsVisible()
    {
        reviewPage(true);
        DiffListView *list = shownDiff();
        QVERIFY(list);
        auto *ring = qApp->findChild<FocusRing *>();
        QVERIFY(ring);
        QPlainTextEdit *comment = shownViewer()->composer()->editor();
        // The focus reason marks this as a keyboard move. The same field focused by a click gets
        // no ring, as the end of the test shows.
        comment->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(ring->shownRing());
        QCOMPARE(ring->shownRing()->parentWidget(), comment);
        QTest::keyClick(window.get(), Qt::Key_F7);
        QTRY_VERIFY(ring->shownRing());
        // Diff rows are painted, so the ring lies on the list's viewport and frames the current
        // row instead of a widget. Its geometry can be compared with visualRect() because both are
        // in viewport coordinates.
        QCOMPARE(ring->shownRing()->parentWidget(), list->viewport());
        QCOMPARE(ring->shownRing()->geometry(), list->visualRect(list->currentIndex()));
        // The ring is drawn: its edge shows the accent colour on screen.
        QWidget *shown = ring->shownRing();
        const QImage frame = window->grab().toImage();
        // The middle of the top edge, away from the corners, in window coordinates.
        const QPoint edge = shown->mapTo(window.get(), QPoint(shown->width() / 2, 0));
        // The grabbed image is in device pixels: at a ratio of 2 the point (300, 40) is found at
        // (600, 80).
        const QColor drawn = frame.pixelColor(edge * frame.devicePixelRatio());
        // The accent's hue is about 166 degrees, so 155 to 177 pass, which leaves room for
        // blending at the edge. Grey has hue -1 and fails.
        QVERIFY2(qAbs(drawn.hue() - QColor(0x0E, 0xA8, 0x85).hue()) < 12 &&
                     drawn.saturation() > 120,
                 qPrintable(drawn.name()));
        // A click is no keyboard move: no ring.
        QTest::mouseClick(comment, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), comment);
        QVERIFY(!ring->shownRing());
    }
};

// Widgets need a full QApplication, unlike tests that do without a window.
QTEST_MAIN(AccessibilityTest)
#include "tst_ui_accessibility.moc"
