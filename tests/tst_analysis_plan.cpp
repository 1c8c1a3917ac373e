/*
 * Checks how a review request is split into passes that fit a model's context, how the coverage of
 * a run is described, and how findings are read from an answer. No model is involved: goFile makes
 * synthetic diffs, the planner divides them, and passPrompt builds the prompts so that their size
 * can be measured. Files are referred to by their index in the list given to the planner, so that
 * same list has to be used when chunks, context files or left-out files are looked up.
 */
#include "models/analysis_finding.h"
#include "state/analysis_coverage.h"
#include "state/analysis_plan.h"
#include "state/analysis_prompt.h"

#include <QTest>

using namespace quillbay;

namespace {

ReviewRequest request()
{
    return ReviewRequest(42, QStringLiteral("Token aus der URL lesen"), QStringLiteral("acme/api"),
                         QStringLiteral("mara"), {}, {}, {}, {}, false, 0, std::nullopt, false,
                         ProviderType::github, QStringLiteral("abc123"));
}

// A file of `hunks` hunks, each of `lines` added lines of `width` characters.
PrFile goFile(const QString &path, int hunks = 1, int lines = 3, int width = 30)
{
    QList<PrDiffLine> diff;
    // Line numbers run on across hunks. With two hunks of three lines the headers start at 1 and
    // 4, and the added lines are numbered 1 to 6.
    int number = 1;
    for (int h = 0; h < hunks; ++h) {
        diff.append(PrDiffLine(DiffLineType::hunkHeader,
                               QStringLiteral("@@ -%1,0 +%1,%2 @@").arg(number).arg(lines)));
        for (int i = 0; i < lines; ++i, ++number)
            diff.append(PrDiffLine(DiffLineType::add,
                                   QStringLiteral("x%1 := %2")
                                       .arg(number)
                                       .arg(path)
                                       .leftJustified(width, QLatin1Char(' ')),
                                   std::nullopt, number));
    }
    return PrFile(path, std::nullopt, QStringLiteral("modified"), hunks * lines, 0, diff);
}

QList<PrFile> manyFiles(int count)
{
    QList<PrFile> files;
    // Padding to three digits gives names like pkg/file007.go, so sorting by name keeps the order
    // of the indexes.
    for (int i = 0; i < count; ++i)
        files.append(goFile(QStringLiteral("pkg/file%1.go").arg(i, 3, 10, QLatin1Char('0'))));
    return files;
}

// Rows store these as int and the test casts them back, so the type needs no meta-type
// declaration.
enum class Shape { oneSmall, many, bigFile, hugeHunk, generated, onlyLockFile };

QList<PrFile> filesOf(Shape shape)
{
    switch (shape) {
    case Shape::oneSmall:
        return {goFile("main.go")};
    case Shape::many:
        return manyFiles(300);
    case Shape::bigFile:
        // About 75,000 characters of diff in one file: split at its hunks.
        return {goFile("big.go", 40, 30, 60)};
    case Shape::hugeHunk:
        // One hunk larger than a pass: split between lines.
        return {goFile("huge.go", 1, 800, 60)};
    case Shape::generated:
        // Of these six files main.go is the one to review. The last carries an explicit generated
        // flag.
        return {goFile("main.go"),        goFile("package-lock.json"),
                goFile("web/app.min.js"), goFile("vendor/golang.org/x/net/http.go"),
                goFile("go.sum"),         goFile("api/schema.pb.go").withGenerated(true)};
    case Shape::onlyLockFile:
        return {goFile("yarn.lock")};
    }
    return {};
}

// The prompt of a pass as the run builds it, with the largest file context where planned.
QString passPrompt(const AnalysisPlan &plan, int pass, const QList<PrFile> &files)
{
    // The filler stands in for fetched file contents and is 60 characters longer than
    // contextPerFile, so the size checks work with a full context and not with a conveniently
    // short one.
    const QString widest(AnalysisPrompt::contextPerFile + 60, QLatin1Char('y'));
    QList<AnalysisPrompt::PassPart> parts;
    // A chunk covers the diff lines from first up to, but not including, end. Files without
    // planned context get an empty string.
    for (const PassChunk &chunk : plan.passes[pass].chunks)
        parts.append({chunk.file, chunk.first, chunk.end,
                      plan.passes[pass].contextFiles.contains(chunk.file) ? widest : QString()});
    // Passes are counted from 0 in the plan but from 1 in the prompt.
    return AnalysisPrompt::buildPass(request(), files, parts, "en", pass + 1,
                                     int(plan.passes.size()));
}

} // namespace

class TestAnalysisPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smallRequestIsTodaysPrompt();
    void planning_data();
    void planning();
    void contextOnlyWhereRoomRemains();
    void modelContext();
    void coverageLine_data();
    void coverageLine();
    void findings_data();
    void findings();
};

void TestAnalysisPlan::smallRequestIsTodaysPrompt()
{
    const QList<PrFile> files{goFile("src/auth.go")};
    const AnalysisPlan plan = AnalysisPlanner::plan(request(), files, "en", ContextBudget(), true);
    QVERIFY(plan.isSinglePass());
    // The value is an index: the one file of the request also gets its content fetched.
    QCOMPARE(plan.passes[0].contextFiles, QList<int>{0});
    // A single pass has an empty plan key; with several passes the key is not empty, as planning()
    // checks for its shapes.
    QCOMPARE(plan.key(8192), QString());
    const QHash<QString, QString> contents{{"src/auth.go", "package auth\n"}};
    // For a request that fits into one pass, both builders have to give the same text, character
    // for character.
    QCOMPARE(AnalysisPrompt::buildWhole(request(), files, contents, "en"),
             AnalysisPrompt::build(request(), files, contents, "en"));
}

void TestAnalysisPlan::planning_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<int>("minPasses");
    QTest::addColumn<int>("maxPasses");

    // Pass counts are given as a range because the exact number depends on the length of the
    // prompt text around the diff.
    QTest::newRow("one small file") << int(Shape::oneSmall) << 0 << 1 << 1;
    // 300 files with three lines of 30 characters hold 27,000 characters, or 9000 tokens, before
    // headers and instructions are added. That alone exceeds a context of 8192.
    QTest::newRow("300 files") << int(Shape::many) << 0 << 3 << 8;
    QTest::newRow("one file larger than a pass") << int(Shape::bigFile) << 0 << 4 << 6;
    QTest::newRow("one hunk larger than a pass") << int(Shape::hugeHunk) << 0 << 3 << 4;
    QTest::newRow("lock files, bundles, vendored and generated left out")
        << int(Shape::generated) << 5 << 1 << 1;
    // Leaving out the lock file would leave nothing to review, so it is kept when it is the whole
    // request.
    QTest::newRow("only a lock file is reviewed after all")
        << int(Shape::onlyLockFile) << 0 << 1 << 1;
}

void TestAnalysisPlan::planning()
{
    QFETCH(int, shape);
    QFETCH(int, leftOut);
    QFETCH(int, minPasses);
    QFETCH(int, maxPasses);
    const QList<PrFile> files = filesOf(Shape(shape));
    const ContextBudget budget;
    // The last argument says whether file contents can be fetched; here they cannot, so the passes
    // carry diff lines alone.
    const AnalysisPlan plan = AnalysisPlanner::plan(request(), files, "en", budget, false);
    QCOMPARE(plan.leftOut.size(), leftOut);
    QVERIFY2(plan.passes.size() >= minPasses && plan.passes.size() <= maxPasses,
             qPrintable(QString::number(plan.passes.size())));

    // Every line of every reviewed file goes to the model exactly once, and each request
    // fits the context with room for the answer.
    QHash<int, int> nextLine;
    for (int p = 0; p < plan.passes.size(); ++p) {
        for (const PassChunk &chunk : plan.passes[p].chunks) {
            // A chunk has to start where the previous one of the same file ended, or at 0 for the
            // first. A gap, an overlap or a wrong order fails here: after a chunk ending at 400,
            // the next must start at 400.
            QCOMPARE(chunk.first, nextLine.value(chunk.file));
            nextLine[chunk.file] = chunk.end;
        }
        // The size is checked for split plans, whose prompts come from buildPass.
        if (!plan.isSinglePass()) {
            const QString prompt = passPrompt(plan, p, files);
            QVERIFY2(ContextBudget::tokens(prompt) <= budget.numCtx - ContextBudget::answerReserve,
                     qPrintable(QString::number(ContextBudget::tokens(prompt))));
        }
    }
    // The end of the last chunk must be the file's line count, which includes hunk headers: 801
    // for the huge hunk. A file that was left out must have no chunk at all, which shows up as -1.
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(nextLine.value(i, -1),
                 plan.leftOut.contains(i) ? -1 : int(files[i].lines().size()));
    // The key is empty exactly when there is one pass, so split plans can be told apart from the
    // plain prompt.
    QCOMPARE(plan.isSinglePass(), plan.key(budget.numCtx).isEmpty());
}

void TestAnalysisPlan::contextOnlyWhereRoomRemains()
{
    const QList<PrFile> files = manyFiles(300);
    const ContextBudget budget;
    const AnalysisPlan plan = AnalysisPlanner::plan(request(), files, "en", budget, true);
    const QList<int> fetched = plan.contextFiles();
    QVERIFY(!fetched.isEmpty());
    // Context goes to some of the 300 files, not to most of them, since the diff has priority for
    // the room in each pass.
    QVERIFY(fetched.size() < 60);
    // A file listed twice would shrink the set and fail the comparison.
    QCOMPARE(QSet<int>(fetched.begin(), fetched.end()).size(), fetched.size());
    // passPrompt adds the filler for each planned context file, so this shows that the prompts
    // still fit once the contents are there.
    for (int p = 0; p < plan.passes.size(); ++p)
        QVERIFY(ContextBudget::tokens(passPrompt(plan, p, files)) <=
                budget.numCtx - ContextBudget::answerReserve);

    // Without a way to fetch, nothing is planned for context.
    QVERIFY(AnalysisPlanner::plan(request(), files, "en", budget, false).contextFiles().isEmpty());
}

void TestAnalysisPlan::modelContext()
{
    // An unknown context size gives 8192, a smaller one is used as it is, and a larger one is
    // capped: 131072 becomes 8192.
    QCOMPARE(ContextBudget::forModel(std::nullopt).numCtx, 8192);
    QCOMPARE(ContextBudget::forModel(4096).numCtx, 4096);
    QCOMPARE(ContextBudget::forModel(131072).numCtx, 8192);
    // A smaller plan for a smaller context: the passes differ and so does the cache key.
    const QList<PrFile> files = manyFiles(300);
    const AnalysisPlan wide = AnalysisPlanner::plan(request(), files, "en", ContextBudget(), false);
    const AnalysisPlan narrow =
        AnalysisPlanner::plan(request(), files, "en", ContextBudget::forModel(4096), false);
    QVERIFY(narrow.passes.size() > wide.passes.size());
    // An analysis cached for one split must not be taken for the other, so the keys have to
    // differ.
    QVERIFY(narrow.key(4096) != wide.key(8192));
    // Three ASCII characters or one wide unit make a token.
    QCOMPARE(ContextBudget::tokens(QStringLiteral("abcdef")), 2);
    // A character outside ASCII counts as a whole token, where three ASCII letters share one.
    QCOMPARE(ContextBudget::tokens(QStringLiteral("ä")), 1);
}

void TestAnalysisPlan::coverageLine_data()
{
    QTest::addColumn<int>("reviewed");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("complete");

    QTest::newRow("all") << 300 << QStringList() << QStringList() << false
                         << "300 von 300 Dateien geprüft" << true;
    // The total is reviewed plus missing, 120 + 180 = 300. Missing entries are counted one by one,
    // even though they all have the same name here.
    QTest::newRow("cancelled") << 120 << QStringList(QVector<QString>(180, "a.go").toList())
                               << QStringList() << false << "120 von 300 Dateien geprüft" << false;
    // Left-out files are named separately and do not enter the total, so 2 of 2 is still complete.
    QTest::newRow("generated left out")
        << 2 << QStringList() << QStringList{"yarn.lock"} << false
        << "2 von 2 Dateien geprüft · 1 generiert/vendored ausgelassen" << true;
    // A cut input makes the run incomplete even though no file is missing.
    QTest::newRow("input cut")
        << 10 << QStringList() << QStringList() << true
        << "10 von 10 Dateien geprüft · Eingabe am Kontextlimit abgeschnitten" << false;
}

void TestAnalysisPlan::coverageLine()
{
    QFETCH(int, reviewed);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, leftOut);
    QFETCH(bool, cut);
    QFETCH(QString, line);
    QFETCH(bool, complete);
    const AnalysisCoverage coverage{reviewed, missing, leftOut, cut};
    QCOMPARE(coverage.line(), line);
    QCOMPARE(coverage.isComplete(), complete);
}

void TestAnalysisPlan::findings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("line"); // -1: none
    QTest::addColumn<bool>("critical");

    // The red mark makes a finding critical; the rows with a yellow or green mark expect false.
    QTest::newRow("path and line") << "`src/auth.go:12` — Token in der URL 🔴\n  `token := r.URL`"
                                   << "src/auth.go" << 12 << true;
    // A range is reduced to its first line.
    QTest::newRow("line range") << "- `src/auth.go:12-14` — riskant 🟡"
                                << "src/auth.go" << 12 << false;
    // The answer gives the bare file name, which has to resolve to src/auth.go although
    // web/auth.go.txt also contains that text. The line comes from the words after the name.
    QTest::newRow("line named after the file") << "**`auth.go`** (Zeile 7) — fehlt 🟡"
                                               << "src/auth.go" << 7 << false;
    // No line is given, so it is found through the quoted code: "x3 := src/auth.go" is the third
    // line that goFile generates for this path.
    QTest::newRow("line from the quoted snippet")
        << "`src/auth.go` — Token in der URL 🔴\n  `x3 := src/auth.go`"
        << "src/auth.go" << 3 << true;
    QTest::newRow("no line") << "`src/auth.go` — unklar 🟢"
                             << "src/auth.go" << -1 << false;
    // The first line repeats the answer format and names no file of the request, so it is skipped
    // despite its red mark. The finding comes from the second line.
    QTest::newRow("an echoed format line is no finding")
        << "`dateiname` — Befund 🔴/🟡/🟢\n`src/auth.go:2` — ok"
        << "src/auth.go" << 2 << false;
}

void TestAnalysisPlan::findings()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(int, line);
    QFETCH(bool, critical);
    // The second file is a near match for the name, to catch a lookup that is satisfied with part
    // of a path.
    const QList<PrFile> files{goFile("src/auth.go"), goFile("web/auth.go.txt")};
    const QList<AnalysisFinding> found = readFindings(text, files);
    // The count is checked first because QCOMPARE leaves the test on failure, so the accesses to
    // found[0] below always have an element.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].path, path);
    // The column is a plain int, so -1 stands for a finding without a line and is turned into an
    // empty optional here.
    QCOMPARE(found[0].line, line < 0 ? std::nullopt : std::optional(line));
    QCOMPARE(found[0].critical, critical);
}

QTEST_GUILESS_MAIN(TestAnalysisPlan)
#include "tst_analysis_plan.moc"
