/*
 * Checks the code quality widgets, mostly against an AppState that works on temporary git
 * repositories. A typical test builds the widgets on a shared context, chooses a repository,
 * changes and stages files, waits for the check to settle and then reads what the widgets show. A
 * fake ruff placed on the PATH gives known findings, and a PATH without ruff gives the failure to
 * start. The hunk row and status indicator tests need neither context nor repository. Checks and
 * fixes run asynchronously, so their results are awaited with a time limit.
 */
#include "l10n/app_strings.h"
#include "state/app_state.h"
#include "state/locale_state.h"
#include "state/state_context.h"
#include "support/fake_tool.h"
#include "support/git_repo.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/quality/error_summary.h"
#include "ui/quality/hunk_cards.h"
#include "ui/quality/quality_blocks.h"
#include "ui/quality/quality_views.h"
#include "ui/quality/repo_picker_widget.h"
#include "ui/quality/status_indicator_widget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace quillbay;
using quillbay::test::FakeToolDir;
using quillbay::test::PathPrefix;
using quillbay::test::TempGitRepo;

namespace {

struct Fixture
{
    Fixture()
    {
        context.registerState<LocaleState>(
            [](StateContext &) { return std::make_unique<LocaleState>(); });
        context.registerState<AppState>(
            [](StateContext &) { return std::make_unique<AppState>(); });
    }
    AppState &state() { return context.get<AppState>(); }
    const AppStrings &strings() { return context.get<LocaleState>().strings(); }

    // The temporary home is declared before the context, so it exists before the context does and
    // is removed after it.
    test::TempHome home;
    StateContext context;
};

// Idle and processing do not count: a check has to have ended, well or badly.
bool settled(const AppState &state)
{
    return state.validation().status() == ValidationStatus::ok ||
           state.validation().status() == ValidationStatus::error;
}

// A Python working copy whose fake ruff complains about formatting and reports F401 on
// line 2; "ruff format ." takes a second.
struct PythonCopy
{
    PythonCopy()
    {
        // The order of the cases matters: "format ." is the fix and must be caught before the
        // general format case, which fails. Any other call prints the finding. The one-second
        // sleep keeps the fix running long enough for the test to see it and click again.
        tools.add("ruff", "if [ \"$1\" = format ] && [ \"$2\" = . ]; then sleep 1; exit 0; fi\n"
                          "if [ \"$1\" = format ]; then exit 1; fi\n"
                          "echo 'app.py:2:1: F401 `os` imported but unused'; exit 1");
        // Committed first, so that the later edit of app.py appears as a diff with a hunk.
        repo.write("app.py", "x = 1\ny = 2\nz = 3\n");
        repo.commitAll("py");
    }
    void stageAChange()
    {
        repo.write("app.py", "x = 1\nimport os\nz = 3\n");
        repo.write("notes.txt", "n");
        repo.git({"add", "notes.txt"});
    }

    // The tools come before the path because the prefix is built from their directory; on
    // destruction the prefix goes first, while that directory still exists.
    FakeToolDir tools;
    PathPrefix path{tools.path()};
    TempGitRepo repo;
};

} // namespace

class TestUiQuality : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findingsSitUnderTheirNewSideLine_data();
    void findingsSitUnderTheirNewSideLine();
    void pulseRunsOnlyWhileChecking();
    void pagesBeforeAndAfterChoosingARepository();
    void failedCheckShowsSummaryFindingsAndFix();
    void messageWithoutSectionsIsNotHeightLimited();
    void repoPickerAppliesAndBannerShowsRefusal();
};

void TestUiQuality::findingsSitUnderTheirNewSideLine_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("findingLines");
    QTest::addColumn<QStringList>("expected"); // row texts, findings as "! line"

    const QStringList hunk{"@@ -8,4 +10,5 @@", " ten", "-gone", "+eleven", "+twelve", " thirteen"};
    // The new side starts at 10: " ten" is 10, "-gone" has no new-side number, "+eleven" is 11 and
    // "+twelve" is 12, so the finding follows "+twelve".
    QTest::newRow("line 12 under the third new-side line")
        << hunk << QList<int>{12} << QStringList{"@@ -8,4 +10,5 @@", " ten", "-gone",    "+eleven",
                                                 "+twelve",          "! 12", " thirteen"};
    QTest::newRow("outside every hunk is not shown") << hunk << QList<int>{3, 99} << hunk;
    QTest::newRow("same line keeps list order, second hunk counts anew")
        << QStringList{"@@ -1 +1 @@", "+a", "@@ -20,2 +30,2 @@", " b", "+c"}
        << QList<int>{31, 1, 31}
        << QStringList{"@@ -1 +1 @@", "+a", "! 1", "@@ -20,2 +30,2 @@", " b", "+c", "! 31", "! 31"};
    QTest::newRow("header without count")
        << QStringList{"@@ -0,0 +1 @@", "+only", "\\ No newline at end of file"} << QList<int>{1}
        << QStringList{"@@ -0,0 +1 @@", "+only", "! 1", "\\ No newline at end of file"};
}

void TestUiQuality::findingsSitUnderTheirNewSideLine()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, findingLines);
    QList<DiagnosticLine> findings;
    for (int line : findingLines)
        findings.append({line, QString("finding %1").arg(line)});
    QStringList texts;
    // A finding is written as its line number, so the comparison covers its place among the rows
    // and leaves its message out.
    for (const HunkRow &row : hunkRows(DiffHunk("f.py", lines, findings)))
        texts.append(row.kind == HunkRow::Kind::finding ? QString("! %1").arg(row.line) : row.text);
    QTEST(texts, "expected");
}

void TestUiQuality::pulseRunsOnlyWhileChecking()
{
    StatusIndicatorWidget indicator;
    QVERIFY(!indicator.isPulsing());
    // 0.92 is the scale at rest; the pulse has to carry it past 1.0, and leaving the processing
    // status must put it back at once.
    QCOMPARE(indicator.scale(), 0.92);
    indicator.setStatus(ValidationStatus::processing);
    QVERIFY(indicator.isPulsing());
    QTRY_VERIFY(indicator.scale() > 1.0);
    QTest::qWait(1000); // past one step it keeps running, back towards rest
    QVERIFY(indicator.isPulsing());
    indicator.setStatus(ValidationStatus::error);
    QVERIFY(!indicator.isPulsing());
    QCOMPARE(indicator.scale(), 0.92);
    QCOMPARE(statusWord(ValidationStatus::error), QString("FEHLER"));
}

void TestUiQuality::pagesBeforeAndAfterChoosingARepository()
{
    Fixture f;
    // The widgets are built before a repository is chosen, so what they show later must come from
    // following the state.
    QualityPage page(f.context, QualityPage::Form::normal);
    FullQualityLayout full(f.context);
    QualityCompact compact(f.context);
    QVERIFY(page.showsEmptyState());
    QVERIFY(!full.showsDetail());
    QCOMPARE(qualityWindowTitle(f.state()), QString("Quillbay"));

    TempGitRepo repo;
    // This single changed file is the 1 in the branch row, the section count and the compact line
    // below.
    repo.write("README.md", "changed\n");
    test::runTask(f.state().setRepository(repo.path()));
    QVERIFY(!page.showsEmptyState());
    QVERIFY(full.showsDetail());
    // Choosing a repository does not show a check yet: the status is idle and there is no time to
    // display.
    QCOMPARE(page.statusBlock()->indicator()->status(), ValidationStatus::idle);
    // The page itself is never shown, so isVisible() would be false for all its children.
    // isVisibleTo() asks whether the label would appear if the page did.
    QVERIFY(!page.statusBlock()->timeLabel()->isVisibleTo(&page));
    QCOMPARE(full.detailPane()->noIssuesLabel()->text(), f.strings().noIssuesFound);
    QVERIFY(!full.detailPane()->showsErrors());
    QCOMPARE(full.repoNameLabel()->text(), QFileInfo(repo.path()).fileName());
    QCOMPARE(qualityWindowTitle(f.state()), "Quillbay · " + QFileInfo(repo.path()).fileName());
    QCOMPARE(page.branchRow()->branchText(), QString("main"));
    QCOMPARE(page.branchRow()->countText(), QString("1 geändert"));
    QCOMPARE(page.changedFilesSection()->countText(), QString("1"));
    QVERIFY(page.changedFilesSection()->isVisibleTo(&page));
    QCOMPARE(compact.parts(),
             (QStringList{f.strings().statusReady, "·", "main", "·", "1 " + f.strings().changed}));

    // Staging a new file is followed by a check, which the indicator must show as processing
    // before the result arrives.
    repo.write("other.txt", "o");
    repo.git({"add", "other.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(page.statusBlock()->indicator()->status(),
                              ValidationStatus::processing, 3000);
    // During the check the detail pane keeps its "no issues" text and does not switch to the error
    // view.
    QCOMPARE(full.detailPane()->noIssuesLabel()->text(), f.strings().noIssuesFound);
    QVERIFY(!full.detailPane()->showsErrors());
    QTRY_VERIFY_WITH_TIMEOUT(settled(f.state()), 10000);
    QCOMPARE(page.statusBlock()->indicator()->status(), ValidationStatus::ok);
    QVERIFY(page.statusBlock()->timeLabel()->text().startsWith(f.strings().lastCheck + ": "));
    QVERIFY(!page.errorBlocks()->isVisibleTo(&page));
    const QString time = f.state().validation().checkedAt().toString("HH:mm");
    // After a check the compact line ends with its time, where it ended with the number of changes
    // before.
    QCOMPARE(compact.parts().constLast(), time);
}

void TestUiQuality::failedCheckShowsSummaryFindingsAndFix()
{
    Fixture f;
    PythonCopy copy;
    QualityPage page(f.context, QualityPage::Form::normal);
    FullQualityLayout full(f.context);
    test::runTask(f.state().setRepository(copy.repo.path()));
    // The change is made after the repository is set, so the check awaited next is the one that
    // sees it.
    copy.stageAChange();
    QTRY_VERIFY_WITH_TIMEOUT(settled(f.state()), 10000);

    QVERIFY(page.errorBlocks()->isVisibleTo(&page));
    ErrorSummary *summary = page.errorBlocks()->summary();
    QVERIFY(
        summary->message().startsWith("ruff format: Formatierungsfehler gefunden.\n\nruff check:"));
    QVERIFY(summary->isHeightLimited());
    QVERIFY(summary->fixButton()->isVisibleTo(summary));
    QVERIFY(full.detailPane()->showsErrors());

    const QList<HunkCard *> cards = page.errorBlocks()->hunkCardList()->cards();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0]->file(), QString("app.py"));
    const QList<HunkRow> rows = cards[0]->rows();
    // The index of the first finding, or the number of rows if there is none. The check that
    // follows rules out both that and 0, so the row in front of it can be read.
    const int finding =
        int(std::find_if(rows.begin(), rows.end(),
                         [](const HunkRow &row) { return row.kind == HunkRow::Kind::finding; }) -
            rows.begin());
    QVERIFY(finding > 0 && finding < rows.size());
    QCOMPARE(rows[finding - 1].text, QString("+import os"));
    QCOMPARE(rows[finding].text, QString("F401 `os` imported but unused"));

    // While fixing the button spins and ignores clicks; then the check runs again.
    FixButton *fix = summary->fixButton();
    QTest::mouseClick(fix, Qt::LeftButton);
    // The state must be fixing as soon as the click returns; the second click then falls within
    // the one-second fix.
    QVERIFY(f.state().isFixing());
    QVERIFY(fix->isFixing());
    QTest::mouseClick(fix, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.state().isFixing(), 5000);
    // One recorded call for two clicks shows that the second was ignored.
    QCOMPARE(copy.tools.calls().count("ruff format ."), 1);
    QTRY_VERIFY_WITH_TIMEOUT(settled(f.state()), 10000);
    QVERIFY(!fix->isFixing());
}

void TestUiQuality::messageWithoutSectionsIsNotHeightLimited()
{
    Fixture f;
    TempGitRepo repo;
    repo.write("app.py", "x = 1\n");
    repo.commitAll("py");
    QualityPage page(f.context, QualityPage::Form::normal);
    test::runTask(f.state().setRepository(repo.path()));
    QTemporaryDir bin;
    // git is looked up before the PATH changes. The new directory holds nothing but a link to it,
    // so git still runs while ruff cannot be found.
    QVERIFY(QFile::link(QStandardPaths::findExecutable("git"), bin.filePath("git")));
    PathPrefix onlyGit(bin.path(), true);
    // A changed Python file is what makes the check call ruff, which then fails to start.
    repo.write("app.py", "x = 2\n");
    repo.write("n.txt", "n");
    repo.git({"add", "n.txt"});
    QTRY_VERIFY_WITH_TIMEOUT(settled(f.state()), 10000);

    ErrorSummary *summary = page.errorBlocks()->summary();
    QVERIFY(summary->isVisibleTo(&page));
    QVERIFY(summary->message().contains("„ruff“ konnte nicht gestartet werden"));
    // A tool that could not start gives one plain message without sections: no height limit,
    // nothing to fix and no hunk to show.
    QVERIFY(!summary->isHeightLimited());
    QVERIFY(!summary->fixButton()->isVisibleTo(summary));
    QVERIFY(!page.errorBlocks()->hunkCardList()->isVisibleTo(&page));
}

void TestUiQuality::repoPickerAppliesAndBannerShowsRefusal()
{
    Fixture f;
    RepoPickerWidget picker(f.context);
    QualityErrorBanner banner(f.context);
    QVERIFY(banner.isHidden());
    QCOMPARE(picker.pathField()->placeholderText(), QString("/pfad/zum/repository"));

    TempGitRepo repo;
    QString askedTitle;
    // Answers in place of the folder dialog. The lambda holds askedTitle and repo by reference, so
    // it may be called only while both exist.
    picker.setFolderPicker([&](QWidget *, const QString &title) {
        askedTitle = title;
        return repo.path();
    });
    QTest::mouseClick(picker.browseButton(), Qt::LeftButton);
    QCOMPARE(askedTitle, QString("Git-Repository auswählen"));
    QCOMPARE(picker.pathField()->text(), repo.path());
    // Picking a folder applies it straight away, without the start button.
    QTRY_VERIFY_WITH_TIMEOUT(f.state().isWatching(), 5000);

    QTemporaryDir plain;
    // The spaces around the path must be trimmed: the banner below names the path without them.
    picker.pathField()->setText("  " + plain.path() + "  ");
    QTest::keyClick(picker.pathField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(f.state().repoError().has_value(), 5000);
    QVERIFY(!banner.isHidden());
    QCOMPARE(banner.text(), "Kein gültiges Git-Repository: " + plain.path());
    // A refused path must not replace the repository already in use.
    QCOMPARE(f.state().repoPath(), repo.path());

    // A blank path is ignored, so the earlier refusal stays in the banner. Nothing signals that
    // nothing happened, hence the fixed wait.
    picker.pathField()->setText("   ");
    QTest::mouseClick(picker.startButton(), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(banner.text(), "Kein gültiges Git-Repository: " + plain.path());

    // A valid path clears the refusal, even though this repository was already the chosen one.
    picker.pathField()->setText(repo.path());
    QTest::mouseClick(picker.startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(banner.isHidden(), 5000);
}

QTEST_MAIN(TestUiQuality)
#include "tst_ui_quality.moc"
