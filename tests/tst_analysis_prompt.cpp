/*
 * Checks the text that AnalysisPrompt::build assembles for a pull request, and the helpers that
 * cut file context and read or strip a verdict in an answer. Small builders at the top make the
 * request, files and diff lines by hand, so the input stays visible next to the expectation. One
 * test compares whole prompts with stored fixtures; the others probe character limits, left-out
 * sections and verdict parsing. A slot ending in _data fills the table that the slot of the same
 * name reads row by row.
 */
#include "state/analysis_prompt.h"

#include <QFile>
#include <QTest>

using namespace quillbay;

// Test data columns store their cells by meta type, so the enum is registered before addColumn and
// QFETCH carry it. The macro specializes a Qt template and therefore has to stand at global scope.
Q_DECLARE_METATYPE(quillbay::AnalysisVerdict)

namespace {

ReviewRequest request(std::optional<QString> sha = QStringLiteral("abc123"))
{
    return ReviewRequest(42, QStringLiteral("Token aus der URL lesen"), QStringLiteral("acme/api"),
                         QStringLiteral("mara"), {}, {}, {}, {}, false, 0, std::nullopt, false,
                         ProviderType::github, sha);
}

PrFile authFile()
{
    // The trailing numbers of a diff line are its old and new position: the context line has both,
    // the removed line has old 2, the added lines have new 2 and 3. The counts 2 and 1 match the
    // added and removed lines below; keep them in step when editing the hunk.
    return PrFile(
        QStringLiteral("src/auth.go"), std::nullopt, QStringLiteral("modified"), 2, 1,
        {PrDiffLine(DiffLineType::hunkHeader, QStringLiteral("@@ -1,4 +1,5 @@")),
         PrDiffLine(DiffLineType::context, QStringLiteral("package auth"), 1, 1),
         PrDiffLine(DiffLineType::remove, QStringLiteral("func Handle() {"), 2),
         PrDiffLine(DiffLineType::add, QStringLiteral("func Handle(r *Request) {"), std::nullopt,
                    2),
         PrDiffLine(DiffLineType::add, QStringLiteral("\ttoken := r.URL.Query().Get(\"t\")"),
                    std::nullopt, 3)});
}

// A file whose changed lines are the given new-side numbers.
PrFile fileChanging(const QString &path, const QList<int> &newLines)
{
    QList<PrDiffLine> lines;
    for (int line : newLines)
        lines.append(PrDiffLine(DiffLineType::add, QStringLiteral("x"), std::nullopt, line));
    return PrFile(path, std::nullopt, QStringLiteral("modified"), newLines.size(), 0, lines);
}

// Lines "L1" … "Ln", each padded to width characters (without the line break).
QString numberedLines(int count, int width)
{
    QStringList lines;
    // A run of n lines joined this way has n * (width + 1) - 1 characters, because no break
    // follows the last one. The L number makes a window that is off by one line fail the
    // comparison.
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("L%1").arg(i).leftJustified(width, QLatin1Char('.')));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestAnalysisPrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholePrompt_data();
    void wholePrompt();
    void diffBudgetSpansFiles();
    void contextBudgetSpansFiles();
    void noFilesNoFileList();
    void noNewlineMarkerIsNoLine();
    void fileContext_data();
    void fileContext();
    void verdict_data();
    void verdict();
    void markerRemoval();
};

void TestAnalysisPrompt::wholePrompt_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("en");
    QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("fr");
    QTest::newRow("es") << QStringLiteral("es") << QStringLiteral("es");
    // An unsupported code has no fixture of its own; it has to produce exactly the German prompt.
    QTest::newRow("unknown code is German") << QStringLiteral("it") << QStringLiteral("de");
}

void TestAnalysisPrompt::wholePrompt()
{
    QFETCH(QString, language);
    QFETCH(QString, fixture);
    QFile file(QStringLiteral(QUILLBAY_FIXTURES_DIR "/prompts/%1.txt").arg(fixture));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is opened without QIODevice::Text, so line endings are compared as stored. A change
    // to the prompt wording has to be made in the fixture of that language too.
    const QString expected = QString::fromUtf8(file.readAll());

    // A removed file with no diff lines and empty content sits beside a modified one, so the
    // fixtures also pin how a file with nothing to show is rendered.
    const QList<PrFile> files{authFile(), PrFile(QStringLiteral("docs/old.md"), std::nullopt,
                                                 QStringLiteral("removed"), 0, 3, {})};
    const QHash<QString, QString> contents{
        {QStringLiteral("src/auth.go"),
         QStringLiteral("package auth\n\nfunc Handle(r *Request) {\n\ttoken := "
                        "r.URL.Query().Get(\"t\")\n\tuse(token)\n}\n")},
        {QStringLiteral("docs/old.md"), QString()}};
    QCOMPARE(AnalysisPrompt::build(request(), files, contents, language), expected);
}

void TestAnalysisPrompt::diffBudgetSpansFiles()
{
    // 30 lines of 99 characters (100 with the line break) per file: the first file uses
    // 3000 > 2500, so it is cut after 25 lines and the second file gets no diff section.
    QList<PrDiffLine> lines;
    // Line i is filled with the letter 'a' + i % 26, so the letter tells which lines survived:
    // index 24 is 'y' and index 25 is 'z'. The plus sign and 98 letters make the 99 characters.
    for (int i = 0; i < 30; ++i)
        lines.append(
            PrDiffLine(DiffLineType::add, QString(98, QChar(u'a' + i % 26)), std::nullopt, i + 1));
    const PrFile first(QStringLiteral("a.txt"), std::nullopt, QStringLiteral("added"), 30, 0,
                       lines);
    const PrFile second(QStringLiteral("b.txt"), std::nullopt, QStringLiteral("added"), 30, 0,
                        lines);
    const QString prompt = AnalysisPrompt::build(request(), {first, second}, {}, "en");

    // The expected text runs from the last kept line over the truncation mark and the closing
    // fence to the header of b.txt, which shows that the second file is still listed.
    const QString firstDiffEnd =
        QStringLiteral("+") + QString(98, QChar(u'a' + 24)) +
        QStringLiteral("\n... (truncated)\n```\n\n─── b.txt [added] ───\n\n");
    QVERIFY2(prompt.contains(firstDiffEnd), qPrintable(prompt));
    // Both files hold the same lines and 'z' occurs once in each, so its absence covers the cut in
    // a.txt as well as the dropped diff of b.txt.
    QVERIFY(!prompt.contains(QStringLiteral("+") + QString(98, QChar(u'a' + 25))));
    QCOMPARE(prompt.count(QStringLiteral("```diff")), 1);
}

void TestAnalysisPrompt::contextBudgetSpansFiles()
{
    // Ten files with about 2000 characters of context each: the contexts of the first
    // eight fit into 16,000 characters, the rest keep their header only.
    QList<PrFile> files;
    QHash<QString, QString> contents;
    for (int i = 0; i < 10; ++i) {
        const QString path = QStringLiteral("f%1.txt").arg(i);
        files.append(fileChanging(path, {1}));
        // A content of 2000 characters is still taken whole, so eight of them use up the budget
        // exactly: 8 * 2000 = 16000. Separate letters, 'a' to 'j', let the search below tell the
        // files apart.
        contents.insert(path, QString(2000, QLatin1Char('a' + i)));
    }
    const QString prompt = AnalysisPrompt::build(request(), files, contents, "en");
    for (int i = 0; i < 10; ++i) {
        QVERIFY(prompt.contains(QStringLiteral("─── f%1.txt [modified] ───").arg(i)));
        QCOMPARE(prompt.contains(QString(2000, QLatin1Char('a' + i))), i < 8);
    }
}

void TestAnalysisPrompt::noFilesNoFileList()
{
    const QString prompt = AnalysisPrompt::build(request(), {}, {}, "en");
    // With no files the totals are zero and the output instructions follow after one blank line,
    // leaving no empty heading behind.
    QVERIFY(prompt.contains(QStringLiteral("Repo: acme/api · @mara · +0/-0\n\nOUTPUT")));
    QVERIFY(!prompt.contains(QStringLiteral("Changed files")));
}

void TestAnalysisPrompt::noNewlineMarkerIsNoLine()
{
    // The patch goes through parsePatch rather than hand-built lines, because the backslash line
    // comes from the patch format and has to be gone after parsing and rendering together.
    const PrFile file(QStringLiteral("a.txt"), std::nullopt, QStringLiteral("modified"), 1, 1,
                      parsePatch(u"@@ -1 +1 @@\n-alt\n\\ No newline at end of file\n+neu\n"));
    const QString prompt = AnalysisPrompt::build(request(), {file}, {}, "en");
    QVERIFY(prompt.contains(QStringLiteral("@@ -1 +1 @@\n-alt\n+neu\n")));
    QVERIFY(!prompt.contains(QStringLiteral("No newline")));
}

void TestAnalysisPrompt::fileContext_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<QString>("expected");

    // The limit is inclusive: 1999 letters plus the break make 2000 characters and come back
    // without a marker.
    const QString exactly2000 = QString(1999, QLatin1Char('a')) + QLatin1Char('\n');
    QTest::newRow("2000 characters whole") << exactly2000 << QList<int>{0} << exactly2000;

    // 300 lines of 10 characters plus breaks: 3299 characters.
    const QString longFile = numberedLines(300, 10);
    const QStringList lines = longFile.split(QLatin1Char('\n'));
    auto window = [&](int start, int end) {
        return lines.mid(start, end - start + 1).join('\n');
    };
    QTest::newRow("change at line 1: no leading marker")
        << longFile << QList<int>{0}
        << window(0, 60) + QStringLiteral("\n… (lines 62–300 omitted)");
    QTest::newRow("change at the last line: no trailing marker")
        << longFile << QList<int>{299}
        << QStringLiteral("… (lines 1–239 omitted)\n") + window(239, 299);
    // The changes are given out of order on purpose: the window reaches from 60 lines before the
    // smallest to 60 after the largest, 100 - 60 = 40 to 150 + 60 = 210. Its 171 lines take 1880
    // characters and fit.
    QTest::newRow("window around two changes")
        << longFile << QList<int>{150, 100}
        << QStringLiteral("… (lines 1–40 omitted)\n") + window(40, 210) +
               QStringLiteral("\n… (lines 212–300 omitted)");
    QTest::newRow("no changed lines")
        << longFile << QList<int>() << longFile.left(2000) + QStringLiteral("\n… (truncated)");
    // Here the window covers indexes 40 to 260, which is 221 lines or 2430 characters. It is cut
    // to 2000, and the truncation mark replaces the trailing line-range marker.
    QTest::newRow("window longer than 2000")
        << longFile << QList<int>{100, 200}
        << QStringLiteral("… (lines 1–40 omitted)\n") + window(40, 260).left(2000) +
               QStringLiteral("\n… (truncated)");

    const QString exactly2001 = QString(2000, QLatin1Char('a')) + QLatin1Char('\n');
    QTest::newRow("2001 characters reduced")
        << exactly2001 << QList<int>() << QString(2000, QLatin1Char('a')) + "\n… (truncated)";
    // The emoji takes two UTF-16 units, at indexes 1999 and 2000. A plain cut at 2000 would keep
    // half of it, so the expected text stops one unit earlier.
    const QString emojiAtCut = QString(1999, QLatin1Char('a')) + QStringLiteral("🔴b");
    QTest::newRow("no surrogate pair cut")
        << emojiAtCut << QList<int>() << QString(1999, QLatin1Char('a')) + "\n… (truncated)";
}

void TestAnalysisPrompt::fileContext()
{
    QFETCH(QString, content);
    QFETCH(QList<int>, changed);
    QFETCH(QString, expected);
    QCOMPARE(AnalysisPrompt::extractFileContext(content, changed), expected);
}

void TestAnalysisPrompt::verdict_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<AnalysisVerdict>("expected");
    QTest::newRow("lower case reject")
        << QStringLiteral("Befund\nverdict:reject") << AnalysisVerdict::reject;
    // Position does not decide: approve wins although the reject marker comes first and on another
    // line.
    QTest::newRow("approve wins over reject")
        << QStringLiteral("VERDICT:REJECT\n...\nVERDICT:APPROVE") << AnalysisVerdict::approve;
    QTest::newRow("review") << QStringLiteral("Empfehlung: x\nVERDICT:REVIEW")
                            << AnalysisVerdict::review;
    QTest::newRow("no marker") << QStringLiteral("Alles gut.") << AnalysisVerdict::none;
    QTest::newRow("echoed format line does not count")
        << QStringLiteral("VERDICT:APPROVE or VERDICT:REVIEW or VERDICT:REJECT")
        << AnalysisVerdict::none;
    // The echoed line names approve too, which would win if it counted. Expecting reject shows
    // that the echo is skipped while the marker on its own line is read.
    QTest::newRow("echo plus a real marker")
        << QStringLiteral("VERDICT:APPROVE oder VERDICT:REVIEW oder VERDICT:REJECT\nVERDICT:REJECT")
        << AnalysisVerdict::reject;
}

void TestAnalysisPrompt::verdict()
{
    QFETCH(QString, answer);
    QFETCH(AnalysisVerdict, expected);
    QCOMPARE(AnalysisPrompt::extractVerdict(answer), expected);
}

void TestAnalysisPrompt::markerRemoval()
{
    // The marker is matched regardless of case, and the outer whitespace goes with it. The blank
    // line between finding and recommendation has to survive.
    QCOMPARE(AnalysisPrompt::removeVerdictMarkers(
                 "\n`a.go` — Befund 🔴\n\nEmpfehlung: fixen\nverdict:Reject\n  "),
             QStringLiteral("`a.go` — Befund 🔴\n\nEmpfehlung: fixen"));
}

QTEST_GUILESS_MAIN(TestAnalysisPrompt)
#include "tst_analysis_prompt.moc"
