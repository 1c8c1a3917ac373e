/*
 * Runs AppState against real temporary Git repositories and follows it through its changed signal,
 * status and error text. Choosing a directory takes a working copy and starts watching it; a later
 * git add is what sets off a check, which ends in ok or error. The tests drive the returned
 * coroutine tasks with runTask and let the event loop turn while they wait for a check. Several of
 * them overlap two operations on purpose to pin which result may stay. Where the outcome or timing
 * of a formatter matters, a shell script named ruff is put in front on PATH.
 */
#include "state/app_state.h"
#include "support/fake_tool.h"
#include "support/git_repo.h"
#include "support/run_task.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace quillbay;
using quillbay::test::FakeToolDir;
using quillbay::test::PathPrefix;
using quillbay::test::TempGitRepo;

namespace {

// Records the validation status at every notification.
class StatusLog : public QObject
{
public:
    explicit StatusLog(AppState &state)
    {
        // Repeated notifications with an unchanged status are folded into one entry, so the list
        // holds transitions and not signal counts. The status at construction is not recorded
        // until a notification arrives.
        connect(&state, &AppState::changed, this, [this, &state] {
            const ValidationStatus status = state.validation().status();
            if (statuses.isEmpty() || statuses.constLast() != status)
                statuses.append(status);
        });
    }
    QList<ValidationStatus> statuses;
};

bool settled(const AppState &state)
{
    // Idle and processing both count as not settled, so a wait for this works for a state that has
    // had no check yet. After a finished check it would be true at once.
    const ValidationStatus status = state.validation().status();
    return status == ValidationStatus::ok || status == ValidationStatus::error;
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void takingAWorkingCopy();
    void refusedDirectoryKeepsTheWorkingCopy();
    void stagingRunsTheCheckAndFixRepairsFormatting();
    void missingToolEndsTheCheckWithAnError();
    void quickSecondChoiceWinsWithOneWatcher();
    void olderSlowCheckNeverOverwritesANewerOne();
    void refusedChoiceChangesOnlyTheErrorText();
};

void TestAppState::takingAWorkingCopy()
{
    TempGitRepo repo;
    repo.write("src/a.txt", "x\n");
    AppState state;
    QSignalSpy spy(&state, &AppState::changed);
    // The chosen directory lies below the repository root. The path is kept as chosen, while the
    // name comes from the root folder.
    test::runTask(state.setRepository(repo.filePath("src")));
    QVERIFY(spy.count() >= 2);
    QCOMPARE(state.repoPath(), repo.filePath("src"));
    QCOMPARE(state.repoName(), QFileInfo(repo.path()).fileName());
    QCOMPARE(state.branch(), QString("main"));
    QCOMPARE(state.commits().size(), 1);
    // Git reports a wholly untracked directory as one entry, so src/ is expected instead of
    // src/a.txt.
    QCOMPARE(state.fileChanges(), QList<GitFileChange>{GitFileChange("src/", "?")});
    QVERIFY(state.isWatching());
    QCOMPARE(state.repoError(), std::nullopt);
    // Taking a working copy does not start a check by itself, even with an untracked file present.
    QCOMPARE(state.validation().status(), ValidationStatus::idle);
}

void TestAppState::refusedDirectoryKeepsTheWorkingCopy()
{
    TempGitRepo repo;
    QTemporaryDir plain;
    AppState state;
    test::runTask(state.setRepository(repo.path()));
    test::runTask(state.setRepository(plain.path()));
    QCOMPARE(state.repoError(), "Kein gültiges Git-Repository: " + plain.path());
    QCOMPARE(state.repoPath(), repo.path());
    QVERIFY(state.isWatching());
    // The .git directory lies inside a repository but is no working copy, so it is refused as
    // well.
    test::runTask(state.setRepository(repo.filePath(".git")));
    QCOMPARE(state.repoError(), "Kein gültiges Git-Repository: " + repo.filePath(".git"));

    // The old working copy is still watched.
    repo.write("README.md", "changed\n");
    repo.write("other.txt", "o\n");
    // Staging comes last so that both writes are on disk when the check starts.
    repo.git({"add", "other.txt"});
    QTRY_VERIFY_WITH_TIMEOUT(settled(state), 10000);
    QCOMPARE(state.validation().status(), ValidationStatus::ok);
    // Two files differ from the last commit, one edited and one newly staged, yet a single hunk is
    // expected.
    QCOMPARE(state.validation().hunks().size(), 1);
}

void TestAppState::stagingRunsTheCheckAndFixRepairsFormatting()
{
    if (QStandardPaths::findExecutable("gofmt").isEmpty())
        QSKIP("go is not installed");
    TempGitRepo repo;
    repo.write("go.mod", "module example.com/m\n\ngo 1.19\n");
    repo.write("main.go", "package main\n\nfunc main() {}\n");
    repo.commitAll("Go");
    AppState state;
    test::runTask(state.setRepository(repo.path()));
    // Created after the repository is taken, so the list starts with the transitions of the check
    // below.
    StatusLog log(state);

    // The two spaces before println break the gofmt style, which indents with tabs. This file
    // stays unstaged; staging notes.md sets off the check, which still has to report main.go.
    repo.write("main.go", "package main\n\nfunc main() {\n  println(1)\n}\n");
    repo.write("notes.md", "staged\n");
    repo.git({"add", "notes.md"});
    QTRY_VERIFY_WITH_TIMEOUT(settled(state), 60000);
    QCOMPARE(log.statuses,
             (QList<ValidationStatus>{ValidationStatus::processing, ValidationStatus::error}));
    QCOMPARE(*state.validation().message(),
             QString("go fmt — nicht formatierte Dateien:\nmain.go"));
    QVERIFY(state.validation().hasFormatIssues());
    QCOMPARE(state.language(), DetectedLanguage::go);
    QCOMPARE(state.fileChanges().size(), 2);

    QSignalSpy spy(&state, &AppState::changed);
    // The task starts running when it is called, so isFixing is already true before anything waits
    // for it. It is kept in a variable to let a second call overlap it.
    auto fix = state.fixFormatting();
    QVERIFY(state.isFixing());
    test::runTask(state.fixFormatting()); // ignored while one runs
    test::runTask(std::move(fix));
    QVERIFY(!state.isFixing());
    QCOMPARE(state.validation().status(), ValidationStatus::ok);
    QVERIFY(spy.count() >= 4);
}

void TestAppState::missingToolEndsTheCheckWithAnError()
{
    TempGitRepo repo;
    repo.write("app.py", "x = 1\n");
    repo.commitAll("py");
    AppState state;
    test::runTask(state.setRepository(repo.path()));
    repo.write("app.py", "x = 2\n");
    repo.write("b.txt", "b\n");
    QTemporaryDir bin;
    // The lookup of git has to happen before PATH is changed below. The link keeps git available
    // to the repository helper and to AppState while ruff cannot be found.
    QVERIFY(QFile::link(QStandardPaths::findExecutable("git"), bin.filePath("git")));
    PathPrefix onlyGit(bin.path(), true);
    repo.git({"add", "b.txt"});
    QTRY_VERIFY_WITH_TIMEOUT(settled(state), 10000);
    QCOMPARE(state.validation().status(), ValidationStatus::error);
    QVERIFY(state.validation().message()->contains("„ruff“ konnte nicht gestartet werden"));
    // A tool that cannot be started is an error, but not a formatting issue, although both end in
    // the same status.
    QVERIFY(!state.validation().hasFormatIssues());
}

void TestAppState::quickSecondChoiceWinsWithOneWatcher()
{
    TempGitRepo first;
    TempGitRepo second;
    AppState state;
    // Both tasks are started before either is waited for, so the second choice overlaps the first.
    // The later call has to win, although the first task is awaited first.
    auto a = state.setRepository(first.path());
    auto b = state.setRepository(second.path());
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    QCOMPARE(state.repoPath(), second.path());
    StatusLog log(state);

    first.write("x.txt", "x");
    first.git({"add", "x.txt"});
    // Staging in the first repository must leave no trace. The wait gives a leftover watcher time
    // to react before the log is checked.
    QTest::qWait(1300);
    QVERIFY(log.statuses.isEmpty());

    second.write("README.md", "changed\n");
    second.write("y.txt", "y");
    second.git({"add", "y.txt"});
    QTRY_VERIFY_WITH_TIMEOUT(settled(state), 10000);
    // The extra second would let a second watcher on the same repository run another check, which
    // would lengthen the expected list of two.
    QTest::qWait(1000);
    QCOMPARE(log.statuses,
             (QList<ValidationStatus>{ValidationStatus::processing, ValidationStatus::ok}));
}

void TestAppState::olderSlowCheckNeverOverwritesANewerOne()
{
    // While the file "slow" exists, ruff takes 3 s and reports unformatted code.
    FakeToolDir tools;
    // The script tests a relative path, so it depends on being started in the working copy. Git
    // ignores the marker file, which keeps it out of the changes.
    tools.add("ruff", "if [ -f slow ]; then sleep 3; exit 1; fi\nexit 0");
    PathPrefix path(tools.path());
    TempGitRepo repo;
    repo.write("app.py", "x = 1\n");
    repo.write(".gitignore", "slow\n");
    repo.commitAll("py");
    AppState state;
    test::runTask(state.setRepository(repo.path()));

    repo.write("slow", "");
    repo.write("app.py", "x = 2\n");
    repo.write("a.txt", "a");
    repo.git({"add", "a.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(state.validation().status(), ValidationStatus::processing, 3000);
    // The first script run has to look for the file before it is removed below, otherwise it would
    // not be the slow one.
    QTest::qWait(300);
    QFile::remove(repo.filePath("slow"));
    repo.write("b.txt", "b");
    repo.git({"add", "b.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(state.validation().status(), ValidationStatus::ok, 5000);
    // Longer than the 3 s sleep, so the older run has ended with exit code 1 by now. Its late
    // failure must not replace the newer ok.
    QTest::qWait(3500);
    QCOMPARE(state.validation().status(), ValidationStatus::ok);
}

void TestAppState::refusedChoiceChangesOnlyTheErrorText()
{
    // ruff reports unformatted code while the file "unformatted" exists; formatting
    // takes half a second and removes it.
    FakeToolDir tools;
    tools.add("ruff", "case \"$1 $2\" in\n"
                      "\"format --check\") [ -f unformatted ] && exit 1; exit 0 ;;\n"
                      "\"format .\") sleep 0.5; rm -f unformatted ;;\n"
                      "esac\nexit 0");
    PathPrefix path(tools.path());
    TempGitRepo repo;
    repo.write("app.py", "x = 1\n");
    repo.write(".gitignore", "unformatted\n");
    repo.commitAll("py");
    QTemporaryDir plain;
    const QString refused = "Kein gültiges Git-Repository: " + plain.path();
    // Declared before state because the handler below refers to it and stays connected until state
    // is destroyed. It is optional because the task is created inside that handler.
    std::optional<QCoro::Task<void>> refusal;
    AppState state;

    // Refused while the working copy is half taken: that one is still fully set up.
    QObject::connect(&state, &AppState::changed, &state, [&] {
        // The first notification with a path set starts the refused choice in the middle of the
        // accepted one; a filled refusal keeps later notifications from starting another.
        if (!refusal && state.repoPath())
            refusal.emplace(state.setRepository(plain.path()));
    });
    test::runTask(state.setRepository(repo.path()));
    // Dereferencing needs the handler to have fired during the run above.
    test::runTask(std::move(*refusal));
    QCOMPARE(state.repoPath(), repo.path());
    QCOMPARE(state.branch(), QString("main"));
    QCOMPARE(state.commits().size(), 2);
    QVERIFY(state.isWatching());
    QCOMPARE(state.repoError(), refused);

    // It is watched: staging runs the check.
    repo.write("unformatted", "");
    repo.write("app.py", "x = 2\n");
    repo.write("b.txt", "b");
    repo.git({"add", "b.txt"});
    QTRY_VERIFY_WITH_TIMEOUT(settled(state), 10000);
    QCOMPARE(state.validation().status(), ValidationStatus::error);

    // Refused during an auto-fix: the fix still ends with a fresh check.
    auto fix = state.fixFormatting();
    // The scripted formatter sleeps for half a second, which leaves the refused choice time to run
    // while the fix is under way.
    QVERIFY(state.isFixing());
    test::runTask(state.setRepository(plain.path()));
    test::runTask(std::move(fix));
    QCOMPARE(state.validation().status(), ValidationStatus::ok);
    // The successful check afterwards does not clear the message of the refused choice.
    QCOMPARE(state.repoError(), refused);
}

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
