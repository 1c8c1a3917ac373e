/*
 * Tests how git output is turned into changes and commits, how the git service behaves on real
 * temporary repositories, and when the watcher reports a change of the index. The parser tests are
 * driven by tables and need no repository. The service tests run the git program, partly under
 * settings that would alter its output. The watcher tests depend on timing: they write files, let
 * the event loop run, and count the callbacks, so their waits must stay longer than the watcher's
 * delay.
 */
#include "models/service_error.h"
#include "services/git_service.h"
#include "services/git_watcher.h"
#include "support/git_repo.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace quillbay;
using quillbay::test::TempGitRepo;

class TestGitService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // row, so the two names must stay in step.
    void statusLines_data();
    void statusLines();
    void commitLines_data();
    void commitLines();
    void fileChangeProperties_data();
    void fileChangeProperties();

    void isGitRepoNeedsAWorkTree();
    void branchCommitsAndStatusOfARealRepository();
    void detachedHeadAndEmptyRepository();
    void diffSeesUnstagedChangesOnly();
    void gitThatCannotStartThrows();

    void burstOfIndexWritesGivesOneCall();
    void unrelatedFilesDoNotWakeTheWatcher();
    void watcherFindsTheIndexOfAWorktree();
};

void TestGitService::statusLines_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("statuses");
    // A status line is two state columns, a space and the path. Here the first column is blank and
    // the M comes from the second; in the next row the A comes from the first.
    QTest::newRow("modified in tree") << " M src/a.go\n"
                                      << QStringList{"src/a.go"} << QStringList{"M"};
    QTest::newRow("staged add") << "A  new.txt\n" << QStringList{"new.txt"} << QStringList{"A"};
    QTest::newRow("untracked") << "?? x y.txt\n" << QStringList{"x y.txt"} << QStringList{"?"};
    // A rename stays one entry whose path holds both names with the arrow, so such a path can't be
    // used as a file name as it is.
    QTest::newRow("rename") << "R  a.txt -> b.txt" << QStringList{"a.txt -> b.txt"}
                            << QStringList{"R"};
    // The first line, "M ", ends before a path could start and is dropped, so one change for b
    // remains.
    QTest::newRow("two characters ignored") << "M \n M b\n" << QStringList{"b"} << QStringList{"M"};
    QTest::newRow("umlaut kept") << " M Grüße.md" << QStringList{"Grüße.md"} << QStringList{"M"};
}

void TestGitService::statusLines()
{
    QFETCH(QString, output);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, statuses);
    const QList<GitFileChange> changes = GitService::parseStatus(output);
    QCOMPARE(changes.size(), paths.size());
    for (int i = 0; i < changes.size(); ++i) {
        QCOMPARE(changes[i].path(), paths[i]);
        QCOMPARE(changes[i].status(), statuses[i]);
    }
}

void TestGitService::commitLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("date");
    // The unit separator splits hash, subject and date. It is unlikely in a subject, unlike the
    // "|" that the repository test below puts into its commit messages.
    const QChar us(0x1F);
    QTest::newRow("full") << QString("abc123" + QString(us) + " Fix it " + us + "2 hours ago")
                          << "abc123"
                          << "Fix it"
                          << "2 hours ago";
    // Without separators the whole trimmed line becomes the hash, and the other fields stay empty.
    QTest::newRow("no separators") << "  abc123 something  "
                                   << "abc123 something"
                                   << ""
                                   << "";
    QTest::newRow("two pieces") << QString("abc" + QString(us) + "Subject") << "abc"
                                << "Subject"
                                << "";
}

void TestGitService::commitLines()
{
    QFETCH(QString, line);
    QFETCH(QString, hash);
    QFETCH(QString, subject);
    QFETCH(QString, date);
    // The added line of blanks must not become a commit of its own, hence the size of 1 below.
    const QList<GitCommit> commits = GitService::parseLog(line + "\n  \n");
    QCOMPARE(commits.size(), 1);
    QCOMPARE(commits[0].hash(), hash);
    QCOMPARE(commits[0].subject(), subject);
    QCOMPARE(commits[0].relativeDate(), date);
}

void TestGitService::fileChangeProperties_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("dirPrefix");
    QTest::addColumn<QString>("label");
    QTest::newRow("backslash") << "src\\main.go"
                               << "M"
                               << "main.go"
                               << "src\\"
                               << "M";
    QTest::newRow("no directory") << "main.go"
                                  << "a"
                                  << "main.go"
                                  << ""
                                  << "A";
    // The cut comes after the last slash: "a\b/c/d.txt" gives "d.txt" and "a\b/c/", and the
    // earlier backslash stays in the directory part.
    QTest::newRow("slash wins") << "a\\b/c/d.txt"
                                << "R"
                                << "d.txt"
                                << "a\\b/c/"
                                << "R";
    // T has no label of its own and falls back to "?", while the lower-case a above is raised to
    // A.
    QTest::newRow("type change") << "x/y"
                                 << "T"
                                 << "y"
                                 << "x/"
                                 << "?";
    QTest::newRow("untracked") << "z"
                               << "?"
                               << "z"
                               << ""
                               << "?";
}

void TestGitService::fileChangeProperties()
{
    QFETCH(QString, path);
    QFETCH(QString, status);
    const GitFileChange change(path, status);
    // QTEST compares with the column of the given name in the current row, which is why these
    // three are not fetched above.
    QTEST(change.fileName(), "fileName");
    QTEST(change.dirPrefix(), "dirPrefix");
    QTEST(change.label(), "label");
}

void TestGitService::isGitRepoNeedsAWorkTree()
{
    TempGitRepo repo;
    repo.write("sub/dir/file.txt", "x\n");
    QTemporaryDir plain;
    QVERIFY(test::runTask(GitService::isGitRepo(repo.path())));
    QVERIFY(test::runTask(GitService::isGitRepo(repo.filePath("sub/dir"))));
    // The .git directory belongs to a repository but is no work tree, so it counts as no. The
    // missing path and the plain file below must also give false and not throw.
    QVERIFY(!test::runTask(GitService::isGitRepo(repo.filePath(".git"))));
    QVERIFY(!test::runTask(GitService::isGitRepo(plain.path())));
    QVERIFY(!test::runTask(GitService::isGitRepo(repo.filePath("missing"))));
    QVERIFY(!test::runTask(GitService::isGitRepo(repo.filePath("README.md"))));
    // Asked from a subdirectory, the name is still that of the top folder.
    QCOMPARE(test::runTask(GitService::getRepoName(repo.filePath("sub/dir"))),
             QFileInfo(repo.path()).fileName());
    QCOMPARE(test::runTask(GitService::getRepoName(plain.path())), std::nullopt);
}

void TestGitService::branchCommitsAndStatusOfARealRepository()
{
    TempGitRepo repo;
    // Thirteen commits are one more than the twelve that getRecentCommits() returns, so the limit
    // shows, and "Change 13" in first place shows that the newest leads.
    for (int i = 1; i <= 13; ++i) {
        repo.write("n.txt", QByteArray::number(i));
        repo.commitAll(QString("Change %1: ü | separators").arg(i));
    }
    repo.git({"checkout", "-q", "-b", "feature/x"});
    repo.write("src/a.go", "package a\n");
    repo.write("README.md", "changed\n");
    repo.git({"add", "src/a.go"});
    // A configured colour or quoting must not leak into the parsed output.
    repo.git({"config", "color.ui", "always"});
    // With quotePath on, git would print the ü as \303\274 inside quotes, and the path below would
    // no longer match.
    repo.git({"config", "core.quotePath", "true"});
    repo.write("Grüße.txt", "x");

    QCOMPARE(test::runTask(GitService::getCurrentBranch(repo.path())), QString("feature/x"));
    const QList<GitCommit> commits = test::runTask(GitService::getRecentCommits(repo.path()));
    QCOMPARE(commits.size(), 12);
    QCOMPARE(commits[0].subject(), QString("Change 13: ü | separators"));
    QVERIFY(!commits[0].hash().isEmpty());
    QVERIFY(!commits[0].relativeDate().isEmpty());

    const QList<GitFileChange> changes = test::runTask(GitService::getFileChanges(repo.path()));
    // One change of each sort: edited but not staged, staged as new, and untracked. Tracked files
    // come first in path order, then the untracked one.
    QCOMPARE(changes,
             (QList<GitFileChange>{GitFileChange("README.md", "M"), GitFileChange("src/a.go", "A"),
                                   GitFileChange("Grüße.txt", "?")}));
}

void TestGitService::detachedHeadAndEmptyRepository()
{
    TempGitRepo repo;
    repo.git({"checkout", "-q", "--detach"});
    // A detached head gives the text "HEAD", while a repository without commits gives no branch at
    // all; callers have to tell the two apart.
    QCOMPARE(test::runTask(GitService::getCurrentBranch(repo.path())), QString("HEAD"));

    TempGitRepo empty(false);
    QCOMPARE(test::runTask(GitService::getCurrentBranch(empty.path())), std::nullopt);
    QVERIFY(test::runTask(GitService::getRecentCommits(empty.path())).isEmpty());
    QVERIFY(test::runTask(GitService::isGitRepo(empty.path())));
}

void TestGitService::diffSeesUnstagedChangesOnly()
{
    TempGitRepo repo;
    repo.write("staged.txt", "s\n");
    repo.git({"add", "staged.txt"});
    // With nothing but a staged file there is no diff, reported as nullopt and not as an empty
    // string.
    QCOMPARE(test::runTask(GitService::getDiff(repo.path())), std::nullopt);
    QVERIFY(test::runTask(GitService::getChangedFiles(repo.path())).isEmpty());

    // This setting drops the a/ and b/ prefixes from diffs, yet the diff below must still show
    // "+++ b/README.md".
    repo.git({"config", "diff.noprefix", "true"});
    repo.write("README.md", "hello\nworld\n");
    repo.write("sub/inner.txt", "i\n");
    repo.git({"add", "sub/inner.txt"});
    repo.write("sub/inner.txt", "changed\n");
    // Started in sub, the list still covers the whole repository, with paths relative to its top.
    // The inner file counts because it was changed again after it was staged.
    QCOMPARE(test::runTask(GitService::getChangedFiles(repo.filePath("sub"))),
             (QStringList{"README.md", "sub/inner.txt"}));
    const std::optional<QString> diff = test::runTask(GitService::getDiff(repo.path()));
    QVERIFY(diff);
    // The file grows from one line to two. Git leaves out a count of 1, so the hunk header reads
    // "-1 +1,2".
    QVERIFY(diff->contains("+++ b/README.md\n@@ -1 +1,2 @@\n hello\n+world\n"));
    QVERIFY(!diff->contains("staged.txt"));
}

void TestGitService::gitThatCannotStartThrows()
{
    QTemporaryDir emptyBin;
    // Set up before the search path is changed, while git can still be found.
    TempGitRepo repo;
    test::PathPrefix onlyEmpty(emptyBin.path(), true);
    try {
        test::runTask(GitService::isGitRepo(repo.path()));
        QFAIL("expected an error");
    } catch (const ServiceError &error) {
        QVERIFY2(error.message().contains("„git“") && error.message().contains("PATH"),
                 qPrintable(error.message()));
    }
}

void TestGitService::burstOfIndexWritesGivesOneCall()
{
    TempGitRepo repo;
    int calls = 0;
    QElapsedTimer sinceLastAdd;
    qint64 delay = -1;
    // The callback writes to the locals above. They are declared before the watcher and so outlive
    // it.
    GitWatcher watcher(repo.path(), [&] {
        ++calls;
        delay = sinceLastAdd.elapsed();
    });
    test::runTask(watcher.start());
    QCOMPARE(watcher.indexPath(), QDir(repo.path()).filePath(".git/index"));
    for (int i = 0; i < 10; ++i) {
        repo.write(QString("f%1.txt").arg(i), QByteArray::number(i));
        repo.git({"add", QString("f%1.txt").arg(i)});
        // Started once git add has returned, so the measured delay comes out slightly shorter than
        // the time since the index was written.
        sinceLastAdd.start();
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 3000);
    // Longer than the watcher's delay, so a second call caused by the burst would arrive before
    // the count is checked again. The ten waits add up to at least 1000 ms, so the bound of 750 ms
    // after the last add shows that later writes push the call back.
    QTest::qWait(1200);
    QCOMPARE(calls, 1);
    QVERIFY2(delay >= 750, qPrintable(QString::number(delay)));

    watcher.stop();
    repo.git({"add", "README.md"});
    // The edit gives the next add something new to stage, so the index really changes after
    // stop().
    repo.write("README.md", "other\n");
    repo.git({"add", "README.md"});
    QTest::qWait(1200);
    QCOMPARE(calls, 1);
}

void TestGitService::unrelatedFilesDoNotWakeTheWatcher()
{
    TempGitRepo repo;
    int calls = 0;
    GitWatcher watcher(repo.path(), [&] { ++calls; });
    test::runTask(watcher.start());
    // Git writes a new index as index.lock and renames it, so the lock file alone must not count
    // as a change. The name some_index checks that a matching ending is not enough either.
    repo.write(".git/index.lock", "x");
    QFile::remove(repo.filePath(".git/index.lock"));
    repo.write(".git/some_index", "x");
    repo.write("worktree.txt", "x");
    // status without optional locks leaves the index alone.
    test::runTask(GitService::getFileChanges(repo.path()));
    QTest::qWait(1200);
    QCOMPARE(calls, 0);
}

void TestGitService::watcherFindsTheIndexOfAWorktree()
{
    TempGitRepo repo;
    QTemporaryDir parent;
    const QString worktree = parent.filePath("wt");
    repo.git({"worktree", "add", "-q", "-b", "other", worktree});
    int calls = 0;
    // The trailing slash checks that the path needs no fixed form.
    GitWatcher watcher(worktree + "/", [&] { ++calls; });
    test::runTask(watcher.start());
    // In a linked worktree .git is a file, and the index lives in the main repository under
    // .git/worktrees, in a folder named after the worktree.
    QVERIFY2(watcher.indexPath().endsWith(".git/worktrees/wt/index"),
             qPrintable(watcher.indexPath()));
    QFile file(worktree + "/new.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("n");
    // Closing flushes the content to disk before git reads the file in another process.
    file.close();
    QProcess::execute("git", {"-C", worktree, "add", "new.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 3000);
}

QTEST_GUILESS_MAIN(TestGitService)
#include "tst_git_service.moc"
