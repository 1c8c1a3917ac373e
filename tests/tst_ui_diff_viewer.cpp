/*
 * Drives the diff viewer, its inline comment forms and the review composer through simulated mouse
 * and key input, then checks both what the widgets show and what reached a scripted provider. A
 * test builds a desk with one or two accounts, whose setup callback fills each provider with
 * pending requests and files, and puts a widget on top of the desk's state. Selecting a request
 * loads its files through that state into the list model. Delays and failures are set on the
 * provider before the action they should affect. Results that arrive through the event loop are
 * polled with the QTRY macros, while direct effects are compared at once.
 */
#include "support/review_desk.h"
#include "support/run_task.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_row_delegate.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inline_comment_form.h"
#include "ui/reviews/normal_review_pane.h"
#include "ui/reviews/pr_header_bar.h"
#include "ui/reviews/review_composer_widget.h"
#include "ui/widgets/theme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quillbay;
using namespace quillbay::test;

namespace {

PrFile goFile()
{
    return PrFile(QStringLiteral("internal/retry.go"), std::nullopt, QStringLiteral("modified"), 2,
                  1,
                  parsePatch(u"@@ -10,3 +10,4 @@ func Capture\n"
                             u" \tdelay := 1\n"
                             u"-\treturn c.Capture(id)\n"
                             u"+\terr := c.Capture(id)\n"
                             u"+\treturn err\n"
                             u" }\n"));
}

// The order matters because tests use the positions: 0 is the plain change, 1 the rename that
// receives the mark strip, 2 the binary file without patch lines, which yields the noData row. The
// counts add up to 2+1+0 additions and 1+0+0 removals, the "+3 -1" expected in the header.
QList<PrFile> threeFiles()
{
    return {goFile(),
            PrFile(QStringLiteral("jobs/nightly.py"), QStringLiteral("jobs/backup.py"),
                   QStringLiteral("renamed"), 1, 0, parsePatch(u"@@ -1,1 +1,2 @@\n a\n+b\n")),
            PrFile(QStringLiteral("logo.png"), std::nullopt, QStringLiteral("added"), 0, 0, {})};
}

// Enough files that the list scrolls.
QList<PrFile> manyFiles(int count)
{
    QList<PrFile> files;
    for (int i = 0; i < count; ++i)
        files.append(PrFile(QStringLiteral("src/f%1.go").arg(i), std::nullopt,
                            QStringLiteral("modified"), 2, 1, goFile().lines()));
    return files;
}

// Both requests reach the inbox in this order, so index 0 is acme/api 142 and index 1 is acme/web
// 7. The tests pass these indexes to select and compare the numbers in what is posted.
QList<ReviewRequest> twoRequests()
{
    return {makeRequest("acme/api", 142, 5), makeRequest("acme/web", 7, 60)};
}

// Fixture with one account and a visible unified viewer. The desk must stay declared before the
// widget: the widget is built from the desk's state and locale, and members are destroyed in
// reverse order, so the widget goes first.
struct Viewer
{
    // The file list is captured by value, so the setup callback owns its copy and does not depend
    // on the constructor argument still being alive when it runs.
    explicit Viewer(QList<PrFile> files = threeFiles())
        : desk({gitHubAccount("a1")},
               [files](ScriptedProvider &p, const AccountConfig &) {
                   p.pending = twoRequests();
                   p.files = files;
               })
        , widget(*desk.state, desk.locale)
    {
        widget.resize(900, 700);
        widget.show();
    }

    ScriptedProvider &provider() { return *desk.pool.forAccount("a1"); }
    // Runs the selection task through runTask, so callers can check the page and the rows directly
    // afterwards without polling. The index is looked up in the current pending list on each call.
    void select(int index)
    {
        runTask(desk.state->selectPr(desk.state->inbox().pendingReviews()[index]));
    }
    DiffListView *list() const { return widget.listView(); }
    // The viewport rectangle of the first row of a kind at or after `from`.
    int rowOf(DiffRowKind kind, int line = -1) const
    {
        // Scans from the top and returns the row index of the first match, or -1 if there is none.
        // A negative line accepts any row of the kind; otherwise the row's a must equal it. Files
        // are not told apart, so a line index that occurs in several files gives the topmost one.
        const DiffListModel *model = list()->diffModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->row(row).kind == kind && (line < 0 || model->row(row).a == line))
                return row;
        return -1;
    }
    // Hovers a unified line and clicks its comment button.
    void clickComment(int row)
    {
        // The row has to be inside the viewport already, since nothing scrolls here. The button
        // position is computed for the unified layout, so this helper does not fit split mode. The
        // mouse move comes first so that the row is hovered when the click lands.
        const QRect rect = list()->visualRect(list()->diffModel()->index(row));
        const QPoint button = diffgeom::commentButton(rect, diffgeom::unifiedCommentSpace).center();
        QTest::mouseMove(list()->viewport(), button);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button);
    }
    // Gives null when the file has no open form, because qobject_cast passes null through. Tests
    // rely on that to check that a form has closed.
    InlineCommentForm *form(int file = 0) const
    {
        return qobject_cast<InlineCommentForm *>(list()->commentForm(file));
    }

    Desk desk;
    DiffViewerWidget widget;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name, which then runs once per row. Every test builds its own desk, directly or
// through Viewer, so drafts, marks and call counts do not carry over.
class DiffViewerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAndHeader()
    {
        Viewer v;
        QCOMPARE(v.widget.page(), DiffViewerWidget::Page::hint);
        QCOMPARE(v.widget.pageText(), QStringLiteral("Select a PR\nto view the diff"));

        // The delay keeps the file load pending long enough for the loading page to be seen. The
        // task is therefore held in a variable instead of being run to its end at once, and is
        // finished by runTask afterwards.
        v.provider().filesDelay = std::chrono::milliseconds(150);
        QCoro::Task<void> loading =
            v.desk.state->selectPr(v.desk.state->inbox().pendingReviews()[0]);
        QTRY_COMPARE(v.widget.page(), DiffViewerWidget::Page::loading);
        runTask(std::move(loading));
        QCOMPARE(v.widget.page(), DiffViewerWidget::Page::content);
        PrHeaderBar *header = v.widget.header();
        QCOMPARE(header->metaText(), QStringLiteral("acme/api  ·  #142  ·  @bob"));
        QCOMPARE(header->fileCountText(), QStringLiteral("3 files"));
        QCOMPARE(header->totalsText(), QStringLiteral("+3 -1"));
        // The header is already filled at this point, so this checks that a language change
        // rewrites text on screen without a new selection.
        runTask(v.desk.locale.setLocale("de"));
        QCOMPARE(header->fileCountText(), QStringLiteral("3 Dateien"));

        // File sections: the renamed file, the binary file's note, every line of the rest.
        const DiffListModel *model = v.list()->diffModel();
        QCOMPARE(model->data(model->index(v.rowOf(DiffRowKind::fileHeader))).toString(),
                 QStringLiteral("internal/retry.go"));
        QCOMPARE(model->files()[1].previousFilename(), QStringLiteral("jobs/backup.py"));
        QVERIFY(v.rowOf(DiffRowKind::noData) > 0);
        // Only the file at index 2 has no patch lines, so the noData row must belong to it.
        QCOMPARE(model->fileAt(v.rowOf(DiffRowKind::noData)), 2);

        // The failure is set after the first load succeeded, so the second selection has to
        // replace a page that already shows content.
        v.provider().filesFailure = QStringLiteral("GitHub 502");
        v.select(1);
        QCOMPARE(v.widget.page(), DiffViewerWidget::Page::error);
        QCOMPARE(v.widget.pageText(),
                 QStringLiteral("Diff konnte nicht geladen werden: Exception: GitHub 502"));
    }

    // A marked file shows its deviation text in a strip under its header, collapsed or
    // not; the strip goes when the mark does.
    void markStripUnderTheHeader()
    {
        Viewer v;
        v.select(0);
        std::optional<FileMark> mark =
            FileMark{QStringLiteral("Echter Codeunterschied — weicht vom Blueprint ab"), false};
        // The callback reads mark by reference and answers for one path only. Resetting mark later
        // therefore changes the answer without installing a new callback.
        v.widget.setFileMarks([&mark](const QString &path) -> std::optional<FileMark> {
            return path == QLatin1String("jobs/nightly.py") ? mark : std::nullopt;
        });
        const DiffListModel *model = v.list()->diffModel();
        const int strip = v.rowOf(DiffRowKind::markStrip);
        QVERIFY(strip > 0);
        QCOMPARE(model->fileAt(strip), 1);
        QCOMPARE(model->row(strip - 1).kind, DiffRowKind::fileHeader);

        // Drawn in the mark's colour, with its left border.
        v.list()->scrollTo(model->index(strip));
        // The strip is scrolled into view first, because the grabbed image holds only the visible
        // viewport. The sampled pixel lies one to the right of the row's left edge, inside the
        // border, and at half height.
        const QRect rect = v.list()->visualRect(model->index(strip));
        const QImage image = v.list()->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(rect.left() + 1, rect.center().y()), theme::color::error);
        QCOMPARE(rect.height(), diffgeom::markStripHeight);

        // Collapsing removes the file's line rows, so the strip is looked up again relative to the
        // header, where it must still be the very next row.
        v.list()->toggleCollapsed(1);
        QCOMPARE(model->row(model->fileRow(1) + 1).kind, DiffRowKind::markStrip);

        mark.reset();
        // Makes the viewer ask the callback again; it now gets nullopt for every path, and rowOf
        // finds no strip.
        v.widget.refreshFileMarks();
        QCOMPARE(v.rowOf(DiffRowKind::markStrip), -1);
    }

    void singleFileWord()
    {
        // One file is the case where the noun must be singular, in both languages.
        Viewer v({goFile()});
        v.select(0);
        QCOMPARE(v.widget.header()->fileCountText(), QStringLiteral("1 file"));
        runTask(v.desk.locale.setLocale("de"));
        QCOMPARE(v.widget.header()->fileCountText(), QStringLiteral("1 Datei"));
    }

    // The expected text is given for the hidden case too: the counter reads "0/3" even while it is
    // not visible. The colour changes only once the viewed count equals the total.
    void viewedCounter_data()
    {
        QTest::addColumn<QStringList>("viewed");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("none viewed: hidden")
            << QStringList{} << false << "0/3" << theme::color::muted;
        QTest::newRow("some viewed: muted")
            << QStringList{"logo.png"} << true << "1/3" << theme::color::muted;
        QTest::newRow("all viewed: green")
            << QStringList{"logo.png", "jobs/nightly.py", "internal/retry.go"} << true << "3/3"
            << theme::color::accent;
    }
    void viewedCounter()
    {
        QFETCH(QStringList, viewed);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        Viewer v;
        v.select(0);
        // The header's check box toggles the mark, as the host is told.
        for (const QString &path : viewed) {
            // The header row is searched by file name for each path, since the rows may have moved
            // after the previous click. Scrolling comes before computing the box, because a click
            // outside the viewport would not reach it.
            const DiffListModel *model = v.list()->diffModel();
            int row = -1;
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->row(r).kind == DiffRowKind::fileHeader &&
                    model->files()[model->row(r).file].filename() == path)
                    row = r;
            v.list()->scrollTo(model->index(row));
            const QRect box = diffgeom::viewedBox(v.list()->visualRect(model->index(row)));
            QTest::mouseClick(v.list()->viewport(), Qt::LeftButton, {}, box.center());
        }
        QLabel *counter = v.widget.header()->viewedCounter();
        QCOMPARE(counter->isVisible(), visible);
        QCOMPARE(counter->text(), text);
        QCOMPARE(counter->palette().color(QPalette::WindowText), color);
        // One provider call per click: marking all three files must give exactly three.
        QCOMPARE(v.provider().calls.markViewed, viewed.size());
    }

    // Buttons toggle the one form of a file; a poll with nothing new leaves it open.
    void commentFormFollowsTheButtons()
    {
        Viewer v;
        v.select(0);
        const int removal = v.rowOf(DiffRowKind::line, 2);
        const int addition = v.rowOf(DiffRowKind::line, 3);
        v.clickComment(removal);
        QVERIFY(v.form());
        QCOMPARE(v.list()->diffModel()->commentLine(0), 2);
        QCOMPARE(v.form()->titleText(), QStringLiteral("Comment · Line 11"));
        // The row is searched again because the form open under the removal pushes the addition
        // down by one. After the click the form sits under the addition instead, so the addition
        // is back at its first row number and the form is at addition + 1.
        v.clickComment(v.rowOf(DiffRowKind::line, 3));
        QCOMPARE(v.list()->diffModel()->commentLine(0), 3);
        QCOMPARE(v.list()->diffModel()->row(addition + 1).kind, DiffRowKind::form);

        v.form()->editor()->setPlainText(QStringLiteral("half a thought"));
        // Watches for a model rebuild during the refresh. The provider still returns the same
        // data, so no reset may happen and the half-written text must stay in the editor.
        QSignalSpy rebuilt(v.list()->diffModel(), &QAbstractItemModel::modelReset);
        runTask(v.desk.state->refreshAccount("a1"));
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(v.form()->editor()->toPlainText(), QStringLiteral("half a thought"));

        // A second click on the same line closes the form. The model reports -1 at once, while the
        // form widget may take a turn of the event loop to disappear, hence the polling.
        v.clickComment(v.rowOf(DiffRowKind::line, 3));
        QCOMPARE(v.list()->diffModel()->commentLine(0), -1);
        QTRY_VERIFY(!v.form());
    }

    // The removed and the first added line both have number 11, so only the side flag tells them
    // apart. The context line is numbered 10 on both sides and must be sent for the new side.
    void inlineCommentSides_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("oldSide");
        QTest::newRow("removed line: old number, old side") << 2 << 11 << true;
        QTest::newRow("added line: new number") << 3 << 11 << false;
        QTest::newRow("context line: new number") << 1 << 10 << false;
    }
    void inlineCommentSides()
    {
        QFETCH(int, line);
        QFETCH(int, number);
        QFETCH(bool, oldSide);
        Viewer v;
        v.select(0);
        v.clickComment(v.rowOf(DiffRowKind::line, line));
        v.form()->editor()->setPlainText(QStringLiteral("  Why not retry here?  "));
        // Ctrl+Return posts the form. The spaces around the text are there to show that the body
        // is trimmed before it is sent.
        QTest::keyClick(v.form()->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(v.provider().commentsPosted.size(), 1);
        const LineComment sent = v.provider().commentsPosted.first();
        QCOMPARE(sent.path(), QStringLiteral("internal/retry.go"));
        QCOMPARE(sent.line(), number);
        QCOMPARE(sent.onOldSide(), oldSide);
        QCOMPARE(sent.body(), QStringLiteral("Why not retry here?"));
        QTRY_VERIFY(!v.form());
    }

    void inlineCommentSendsOnceAndKeepsTextOnFailure()
    {
        Viewer v;
        v.select(0);
        v.clickComment(v.rowOf(DiffRowKind::line, 3));
        // The pointer is kept so that the later comparison proves the same form survives the
        // failure, rather than a new one being opened with copied text.
        InlineCommentForm *form = v.form();
        form->editor()->setPlainText(QStringLiteral("Nit"));
        // With the reply held back for 100 ms the form is still sending when post is called again.
        // The call count of 1 afterwards shows that the second post was ignored.
        v.provider().commentDelay = std::chrono::milliseconds(100);
        v.provider().submitFailure = QStringLiteral("HTTP 422");
        QTest::mouseClick(form->postButton(), Qt::LeftButton);
        QVERIFY(form->isSending());
        form->post();
        QTRY_VERIFY(!form->isSending());
        QCOMPARE(v.provider().calls.lineComment, 1);
        QCOMPARE(form->errorText(),
                 QStringLiteral("Kommentar fehlgeschlagen: Exception: HTTP 422"));
        QCOMPARE(form->editor()->toPlainText(), QStringLiteral("Nit"));
        QCOMPARE(v.form(), form);

        // Blank text sends nothing; Esc closes.
        form->editor()->setPlainText(QStringLiteral("   "));
        // Sending has ended by now, so it is the blank text alone that stops this post, and the
        // count stays at 1.
        form->post();
        QCOMPARE(v.provider().calls.lineComment, 1);
        QTest::keyClick(form->editor(), Qt::Key_Escape);
        QTRY_VERIFY(!v.form());
    }

    void composerRules_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("text");
        // An approval without text is sent with an empty body, so an empty string is a real
        // expected value and nothing sent needs a marker of its own.
        QTest::addColumn<QString>("sent"); // "-" when nothing is sent
        QTest::addColumn<QString>("notice");
        // The events travel through the table as plain ints, which need no metatype registration,
        // and are cast back to ReviewEvent in the test.
        const int comment = int(ReviewEvent::comment);
        const int partial = int(ReviewEvent::requestChanges);
        const int full = int(ReviewEvent::approve);
        QTest::newRow("empty partial refused")
            << partial << ""
            << "-"
            << "For Partial Review please briefly describe what is wrong";
        QTest::newRow("blank partial refused")
            << partial << "  \n "
            << "-"
            << "For Partial Review please briefly describe what is wrong";
        QTest::newRow("empty comment refused") << comment << " "
                                               << "-"
                                               << "Please write a comment first";
        QTest::newRow("empty full review approves") << full << ""
                                                    << ""
                                                    << "";
        QTest::newRow("partial sends the trimmed text") << partial << " Needs a test \n"
                                                        << "Needs a test"
                                                        << "";
        QTest::newRow("comment sends the text") << comment << "Looks fine"
                                                << "Looks fine"
                                                << "";
    }
    void composerRules()
    {
        QFETCH(int, event);
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QFETCH(QString, notice);
        Viewer v;
        v.select(0);
        ReviewComposerWidget *composer = v.widget.composer();
        composer->editor()->setPlainText(text);
        QTest::mouseClick(composer->button(ReviewEvent(event)), Qt::LeftButton);
        QCOMPARE(composer->noticeText(), notice);
        if (sent == QLatin1String("-")) {
            // Proving that nothing was sent needs a short wait: a submission that starts through
            // the event loop would otherwise be counted too late.
            QTest::qWait(20);
            QCOMPARE(v.provider().calls.submitReview, 0);
            return;
        }
        QTRY_COMPARE(v.provider().calls.submitReview, 1);
        // The provider records a review as repository, number and body, for example
        // "acme/api#142:Needs a test" for the padded input. The editor is emptied only after the
        // submission, so that check polls.
        QCOMPARE(v.provider().reviewsPosted.first(), QStringLiteral("acme/api#142:") + sent);
        QCOMPARE(v.provider().eventsPosted.first(), ReviewEvent(event));
        QTRY_COMPARE(composer->editor()->toPlainText(), QString());
    }

    // Each request keeps its own draft: switching never carries a text to another request,
    // a failure keeps it, a success clears only that request's draft.
    void draftsPerRequest()
    {
        Viewer v;
        ReviewComposerWidget *composer = v.widget.composer();
        v.select(0);
        composer->editor()->setPlainText(QStringLiteral("for 142"));
        // The text for 142 is left unsent here and must reappear at the very end, after a success,
        // a failure and a retry on request 7.
        v.select(1);
        QCOMPARE(composer->editor()->toPlainText(), QString());
        QTest::mouseClick(composer->button(ReviewEvent::approve), Qt::LeftButton);
        QTRY_COMPARE(v.provider().calls.submitReview, 1);
        QCOMPARE(v.provider().reviewsPosted.last(), QStringLiteral("acme/web#7:"));

        composer->editor()->setPlainText(QStringLiteral("for 7"));
        v.provider().submitFailure = QStringLiteral("HTTP 500");
        QTest::mouseClick(composer->button(ReviewEvent::approve), Qt::LeftButton);
        QTRY_COMPARE(composer->errorText(),
                     QStringLiteral("Einreichen fehlgeschlagen: Exception: HTTP 500"));
        QCOMPARE(composer->editor()->toPlainText(), QStringLiteral("for 7"));

        // The scripted failure has to be removed before the retry, or the next submission would
        // run into it as well.
        v.provider().submitFailure.reset();
        // The keyboard shortcut submits as a plain comment, not as the approval that was clicked
        // just before.
        QTest::keyClick(composer->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(v.provider().reviewsPosted.last(), QStringLiteral("acme/web#7:for 7"));
        QCOMPARE(v.provider().eventsPosted.last(), ReviewEvent::comment);
        QTRY_COMPARE(composer->editor()->toPlainText(), QString());
        v.select(0);
        QCOMPARE(composer->editor()->toPlainText(), QStringLiteral("for 142"));
    }

    // The composer says which account its buttons post under, follows the selection into
    // another account, and keeps a failure with the request it happened on.
    void composerNamesItsAccountAndKeepsErrorsPerRequest()
    {
        const AccountConfig work(QStringLiteral("a1"), QStringLiteral("@mara"),
                                 ProviderType::github, QStringLiteral("t1"));
        const AccountConfig bot(QStringLiteral("a2"), QStringLiteral("@mara-bot"),
                                ProviderType::github, QStringLiteral("t2"));
        // Viewer has a single account, so this test builds its own desk. Both accounts get the
        // same two requests, which means index 0 is the same pull request under either of them.
        Desk desk({work, bot}, [](ScriptedProvider &p, const AccountConfig &) {
            p.pending = twoRequests();
            p.files = threeFiles();
        });
        DiffViewerWidget widget(*desk.state, desk.locale);
        widget.show();
        ReviewComposerWidget *composer = widget.composer();
        const auto select = [&](int index) {
            runTask(desk.state->selectPr(desk.state->inbox().pendingReviews()[index]));
        };
        select(0);
        QCOMPARE(composer->postingAsText(), QStringLiteral("as @mara"));
        // Only the first account's provider fails. The error must be gone after moving to the
        // other request, and also on the same request seen through the second account.
        desk.pool.forAccount("a1")->submitFailure = QStringLiteral("HTTP 403");
        QTest::mouseClick(composer->button(ReviewEvent::approve), Qt::LeftButton);
        QTRY_COMPARE(composer->errorText(),
                     QStringLiteral("Einreichen fehlgeschlagen: Exception: HTTP 403"));
        select(1);
        QCOMPARE(composer->errorText(), QString());
        QVERIFY(composer->button(ReviewEvent::approve)->isVisible());

        desk.state->switchAccount(QStringLiteral("a2"));
        select(0);
        QCOMPARE(composer->postingAsText(), QStringLiteral("as @mara-bot"));
        QCOMPARE(composer->errorText(), QString());
        QTest::mouseClick(composer->button(ReviewEvent::approve), Qt::LeftButton);
        QTRY_COMPARE(desk.pool.forAccount("a2")->calls.submitReview, 1);
        // The first account's count stays at its one failed attempt, which shows that the approval
        // after the switch went out under the second account alone.
        QCOMPARE(desk.pool.forAccount("a1")->calls.submitReview, 1);
        runTask(desk.locale.setLocale("de"));
        QCOMPARE(composer->postingAsText(), QStringLiteral("als @mara-bot"));
    }

    void learnNeedsAModel()
    {
        Viewer v;
        v.select(0);
        ReviewComposerWidget *composer = v.widget.composer();
        QTest::mouseClick(composer->learnButton(), Qt::LeftButton);
        QCOMPARE(composer->noticeText(),
                 QStringLiteral("Please create an AI model in AI Training first"));
        QVERIFY(!composer->isLearnOpen());
        // The hook is a pair of functions: the first answers true, the second builds the panel as
        // a child of the given parent, which then owns it. The same click that gave only a notice
        // before must now open the panel.
        composer->setLearnHook({[] { return true; },
                                [](QWidget *parent, std::function<void()>) {
                                    return new QWidget(parent);
                                }});
        QTest::mouseClick(composer->learnButton(), Qt::LeftButton);
        QVERIFY(composer->isLearnOpen());
    }

    void keyboard()
    {
        Desk desk({gitHubAccount("a1")}, [](ScriptedProvider &p, const AccountConfig &) {
            p.pending = twoRequests();
            // With 20 files there is enough below the second one to scroll its header to the top,
            // which the check of topFile after N depends on.
            p.files = manyFiles(20);
        });
        NormalReviewPane pane(*desk.state, desk.locale, {});
        pane.resize(900, 700);
        pane.show();
        // The window must be exposed and active before keys are sent, since the second half of the
        // test depends on keyboard focus.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.activateWindow();
        // The list shows the newest first: #142, then #7.
        QTest::keyClick(&pane, Qt::Key_J);
        QTRY_COMPARE(desk.state->selectedPr()->number(), 142);
        // The selection is set before its files have arrived, and V needs a file to mark, so the
        // load is awaited first.
        QTRY_VERIFY(!desk.state->isLoadingFiles());
        QTest::keyClick(&pane, Qt::Key_V);
        QVERIFY(desk.state->isFileViewed(QStringLiteral("src/f0.go")));
        QTest::keyClick(&pane, Qt::Key_S);
        QVERIFY(pane.viewer()->isSplit());
        QTest::keyClick(&pane, Qt::Key_N);
        QCOMPARE(pane.viewer()->listView()->topFile(), 1);

        // Typed into a text field, the letters stay text.
        QPlainTextEdit *field = pane.viewer()->composer()->editor();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_V);
        QCOMPARE(field->toPlainText(), QStringLiteral("v"));
        // File 1 is at the top after N, so it is the one that V would have marked had the key
        // reached the pane's shortcuts.
        QVERIFY(!desk.state->isFileViewed(QStringLiteral("src/f1.go")));
        // Once the field has lost focus, J works as a shortcut again and moves on to the second
        // request.
        field->clearFocus();
        QTest::keyClick(&pane, Qt::Key_J);
        QTRY_COMPARE(desk.state->selectedPr()->number(), 7);
    }
};

// Supplies main with an application object and runs the class. The moc output has to be included
// below because the Q_OBJECT class is defined in a source file instead of a header.
QTEST_MAIN(DiffViewerTest)
#include "tst_ui_diff_viewer.moc"
