/*
 * Covers the diff view from its lines up to its pixels, without a list view. Short strings are
 * turned into diff lines, which the tests pair into split rows, expand into file rows, or paint
 * through the delegate into an image whose pixels they read. The second half checks the colour
 * spans of the syntax highlighter. Qt Test runs the slots in the order they are declared, and that
 * order matters here: the loading test expects the grammars not to be all loaded yet, and the
 * token tests after it draw with what it loaded.
 */
#include "ui/reviews/diff_line_cache.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_paint_context.h"
#include "ui/reviews/diff_row_delegate.h"
#include "ui/reviews/diff_rows.h"
#include "ui/widgets/syntax_highlighter.h"
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QtTest>

using namespace quillbay;

// Lets a row list travel through addColumn() and QFETCH(). The macro specialises a template from
// the global namespace, so it stands outside the unnamed one and uses the full name.
Q_DECLARE_METATYPE(QVector<quillbay::SplitRow>)

namespace {

using Type = DiffLineType;

// Lines from a compact notation: H header, ' ' context, - removal, + addition, \ marker.
QList<PrDiffLine> lines(const QString &kinds)
{
    QList<PrDiffLine> result;
    // Both counters start at 1. Context advances both, a removal the old one and an addition the
    // new one: in "-+ " the removal is old 1, the addition new 1 and the context 2 on both sides.
    int oldLine = 1;
    int newLine = 1;
    for (QChar kind : kinds) {
        switch (kind.unicode()) {
        case 'H':
            result.append(PrDiffLine(Type::hunkHeader, QStringLiteral("@@ -1 +1 @@")));
            break;
        case ' ':
            result.append(PrDiffLine(Type::context, QStringLiteral("same"), oldLine++, newLine++));
            break;
        case '-':
            result.append(PrDiffLine(Type::remove, QStringLiteral("old"), oldLine++));
            break;
        case '+':
            result.append(PrDiffLine(Type::add, QStringLiteral("new"), std::nullopt, newLine++));
            break;
        // The marker has the type of a context line, so the type alone doesn't tell it from real
        // context; its line numbers are missing.
        case '\\':
            result.append(PrDiffLine(Type::context, QStringLiteral(" No newline at end of file")));
            break;
        }
    }
    return result;
}

PrFile file(const QString &kinds)
{
    return PrFile(QStringLiteral("a.go"), std::nullopt, QStringLiteral("modified"), 0, 0,
                  lines(kinds));
}

// Every row of a model painted by a delegate alone, stacked as a list would place them.
struct PaintedRows
{
    QImage image;
    QVector<QRect> rects;

    // QRect's bottom and right are the last pixels inside it, hence <=. The match is exact, so a
    // blended edge pixel doesn't count.
    bool hasColor(const QRect &area, const QColor &color) const
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) == color)
                    return true;
        return false;
    }
    // Anything drawn over the area's background (its top left pixel).
    bool hasInk(const QRect &area) const
    {
        // The caller has to pick an area whose top left pixel is bare; if ink lay there, the
        // background around it would count as ink.
        const QColor background = image.pixelColor(area.topLeft());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    }
};

// Goes over the rows twice: the first pass adds up the size hints, as the image needs its full
// height before anything can be drawn, and the second paints each row into its rectangle. Rows of
// 20 and 30 pixels would give tops 0 and 20 and an image 50 high. The model must have at least one
// row, or the image would be empty.
PaintedRows paintRows(const DiffListModel &model, const DiffRowDelegate &delegate)
{
    PaintedRows painted;
    QStyleOptionViewItem option;
    int y = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const int height = delegate.sizeHint(option, model.index(row)).height();
        painted.rects.append(QRect(0, y, 640, height));
        y += height;
    }
    painted.image = QImage(640, y, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; the fill makes a spot the delegate leaves out read as
    // black.
    painted.image.fill(Qt::black);
    QPainter painter(&painted.image);
    for (int row = 0; row < model.rowCount(); ++row) {
        option.rect = painted.rects[row];
        delegate.paint(&painter, option, model.index(row));
    }
    return painted;
}

// Returns the first match or -1. Used as an index, the result needs the row to exist; compared
// with 0, it tells whether it does.
int rowOfKind(const DiffListModel &model, DiffRowKind kind)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.row(row).kind == kind)
            return row;
    return -1;
}

// A point on the comment button's disc, off its white cross.
QPoint onCommentButton(const QRect &cell, int space)
{
    // A diagonal step of four pixels clears both arms of the cross; at the centre the probe would
    // read white instead of the accent colour.
    return diffgeom::commentButton(cell, space).center() + QPoint(-4, -4);
}

} // namespace

class DiffRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each pair holds indices into the line list, left then right, with -1 for an empty cell.
    // Removals and the additions right after them are matched in order: in "--+++" the removals
    // are 0 and 1 and the additions 2 to 4, so the last addition stands alone as {-1, 4}. A header
    // also has -1 on its right, so the numbers alone don't tell it from a lone removal.
    void splitPairing_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QVector<SplitRow>>("rows");
        QTest::newRow("two removals, three additions")
            << "--+++" << QVector<SplitRow>{{0, 2}, {1, 3}, {-1, 4}};
        QTest::newRow("additions alone") << "++" << QVector<SplitRow>{{-1, 0}, {-1, 1}};
        QTest::newRow("removals alone") << "--" << QVector<SplitRow>{{0, -1}, {1, -1}};
        QTest::newRow("context on both sides, header alone")
            << "H -+ " << QVector<SplitRow>{{0, -1}, {1, 1}, {2, 3}, {4, 4}};
        QTest::newRow("addition before removal pairs nothing")
            << "+-" << QVector<SplitRow>{{-1, 0}, {1, -1}};
        // Context closes a run: the pair 0/1 is finished before index 2, and removal 4 finds no
        // addition left after 3 took 5.
        QTest::newRow("runs split by context")
            << "-+ --+" << QVector<SplitRow>{{0, 1}, {2, 2}, {3, 5}, {4, -1}};
        QTest::newRow("marker after a removal") << "-\\"
                                                << QVector<SplitRow>{{0, -1}, {1, 1}};
    }
    void splitPairing()
    {
        QFETCH(QString, kinds);
        QFETCH(QVector<SplitRow>, rows);
        QCOMPARE(buildSplitRows(lines(kinds)), rows);
    }

    // Which cells offer the comment button, unified (one per line) and split (left/right).
    void commentButtons_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("unified"); // per line: c comment, . none
        QTest::addColumn<QString>("split");   // per split row: left and right, c or .
        QTest::newRow("context only on the right") << " " << "c" << ".c";
        QTest::newRow("removal only on the left") << "-" << "c" << "c.";
        QTest::newRow("addition on the right") << "+" << "c" << ".c";
        QTest::newRow("pair") << "-+" << "cc" << "cc";
        // Three lines give three split rows of two cells: the header "..", the context ".c" and
        // the marker "..", read together as "...c..".
        QTest::newRow("header and marker take none") << "H \\" << ".c." << "...c..";
    }
    void commentButtons()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, unified);
        QFETCH(QString, split);
        const QList<PrDiffLine> diff = lines(kinds);
        QString gotUnified;
        for (const PrDiffLine &line : diff)
            gotUnified += canCommentOn(line) ? QLatin1Char('c') : QLatin1Char('.');
        QCOMPARE(gotUnified, unified);
        QString gotSplit;
        for (const SplitRow &row : buildSplitRows(diff)) {
            gotSplit += leftCommentLine(diff, row) >= 0 ? QLatin1Char('c') : QLatin1Char('.');
            gotSplit += rightCommentLine(diff, row) >= 0 ? QLatin1Char('c') : QLatin1Char('.');
        }
        QCOMPARE(gotSplit, split);
    }

    // Rows are addressed by position: two identical unnumbered lines are two rows, and the
    // form follows exactly the line it was opened on, in both views.
    void formFollowsItsLine()
    {
        const PrFile twoMarkers = file(QStringLiteral("H-\\+\\"));
        const QVector<DiffRow> unified = fileRows(0, twoMarkers, false, false, 3);
        QCOMPARE(unified.size(), 1 + 5 + 1);
        QCOMPARE(unified[5].kind, DiffRowKind::form);
        QCOMPARE(unified[5].a, 3);

        // Split: the removal's form follows its row from the left, the addition's from the
        // right, the context row's from its right side.
        const PrFile pair = file(QStringLiteral("-+ "));
        const QVector<DiffRow> left = fileRows(0, pair, false, true, 0);
        const QVector<DiffRow> right = fileRows(0, pair, false, true, 1);
        const QVector<DiffRow> context = fileRows(0, pair, false, true, 2);
        QCOMPARE(left[2].kind, DiffRowKind::form);
        QCOMPARE(left[2].a, 0);
        QCOMPARE(right[2].a, 1);
        QCOMPARE(context[3].kind, DiffRowKind::form);
        QCOMPARE(context[3].a, 2);

        QCOMPARE(fileRows(0, pair, true, false, 0).size(), 1);
        const PrFile binary(QStringLiteral("logo.png"), std::nullopt, QStringLiteral("added"), 0,
                            0, {});
        const QVector<DiffRow> noData = fileRows(0, binary, false, false, -1);
        QCOMPARE(noData.size(), 2);
        QCOMPARE(noData[1].kind, DiffRowKind::noData);
    }

    // The row delegate paints from the model and the context it is given; no view needed.
    void delegatePaintsHeadersFromItsContext_data()
    {
        QTest::addColumn<bool>("viewed");
        QTest::addColumn<int>("mark"); // 0 none, 1 line endings only, 2 a real deviation
        QTest::addColumn<QColor>("stripe");
        QTest::newRow("plain, not viewed") << false << 0 << theme::color::white;
        QTest::newRow("viewed") << true << 0 << theme::color::white;
        QTest::newRow("line endings only") << false << 1 << theme::color::amber;
        QTest::newRow("deviation, viewed") << true << 2 << theme::color::error;
    }
    void delegatePaintsHeadersFromItsContext()
    {
        QFETCH(bool, viewed);
        QFETCH(int, mark);
        QFETCH(QColor, stripe);
        DiffListModel model;
        // The model is told which file indices carry a mark and so adds the strip row; the colour
        // comes from the context's callback. Both are derived from the same column, so they can't
        // disagree.
        model.setFiles({file(QStringLiteral("H-+"))}, {}, mark ? QSet<int>{0} : QSet<int>{});
        DiffPaintContext context;
        context.viewed = [&](const QString &path) {
            return viewed && path == "a.go";
        };
        // The return type is spelled out because the branches return nullopt and a FileMark. The
        // flag is true for mark 1, line endings only, which is expected in amber.
        context.marks = [&](const QString &) -> std::optional<FileMark> {
            if (!mark)
                return std::nullopt;
            return FileMark{QStringLiteral("differs"), mark == 1};
        };
        const DiffRowDelegate delegate(context);
        const PaintedRows painted = paintRows(model, delegate);

        const QRect header = painted.rects[rowOfKind(model, DiffRowKind::fileHeader)];
        QCOMPARE(painted.image.pixelColor(header.left() + 1, header.center().y()), stripe);
        QCOMPARE(painted.hasColor(diffgeom::viewedBox(header), theme::color::accent), viewed);
        QCOMPARE(rowOfKind(model, DiffRowKind::markStrip) >= 0, mark != 0);
    }

    void delegatePaintsHoverAndGateFromItsContext_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("gateOpen");
        QTest::addColumn<QString>("buttons"); // per cell: b button, . none
        QTest::newRow("unified hovered") << false << true << 0 << true << "b";
        QTest::newRow("unified hovered, gate refuses") << false << true << 0 << false << ".";
        QTest::newRow("unified not hovered") << false << false << 0 << true << ".";
        QTest::newRow("split hovered left") << true << true << 0 << true << "b.";
        QTest::newRow("split hovered right") << true << true << 1 << true << ".b";
        QTest::newRow("split, gate refuses") << true << true << 1 << false << "..";
    }
    void delegatePaintsHoverAndGateFromItsContext()
    {
        QFETCH(bool, split);
        QFETCH(bool, hovered);
        QFETCH(int, side);
        QFETCH(bool, gateOpen);
        QFETCH(QString, buttons);
        DiffListModel model;
        const QList<PrFile> files{file(QStringLiteral("H-+"))};
        model.setSplit(split);
        model.setFiles(files, {});
        // From here on this name hides the helper lines(). The cache is filled from the same files
        // as the model, since the delegate draws the code from it.
        DiffLineCache lines(model);
        lines.reset(files);
        DiffPaintContext context;
        context.lines = &lines;
        context.commentGate = [&](int, int) {
            return gateOpen;
        };
        // The unified view's added line, or the split view's pair.
        const int row = model.rowCount() - 1;
        // -1 matches no row. For "H-+" the last row is 3 in the unified view (file header, hunk
        // header, removal, addition) and 2 in the split view, where removal and addition share
        // one.
        context.hoveredRow = hovered ? row : -1;
        context.hoveredSide = side;
        const DiffRowDelegate delegate(context);
        const PaintedRows painted = paintRows(model, delegate);

        const QRect rect = painted.rects[row];
        QVector<QRect> cells{rect};
        if (split)
            cells = {diffgeom::splitCell(rect, 0), diffgeom::splitCell(rect, 1)};
        const int space = split ? diffgeom::splitCommentSpace : diffgeom::unifiedCommentSpace;
        const int gutter = split ? diffgeom::splitGutter : diffgeom::unifiedGutter;
        QString shown;
        for (const QRect &cell : cells) {
            const QPoint button = onCommentButton(cell, space);
            shown += painted.image.pixelColor(button) == theme::color::accent ? QLatin1Char('b')
                                                                              : QLatin1Char('.');
            // The code, shaped by the line cache, right of the prefix.
            QVERIFY(painted.hasInk(
                QRect(cell.left() + gutter + 22, cell.top() + 2, 40, cell.height() - 4)));
        }
        QCOMPARE(shown, buttons);
    }

    void carriageReturnIsNotShown()
    {
        // Only a carriage return at the end, as CRLF files leave it, is dropped; one inside the
        // line is kept.
        QCOMPARE(shownText(QStringLiteral("a = 1\r")).toString(), QStringLiteral("a = 1"));
        QCOMPARE(shownText(QStringLiteral("a\rb")).toString(), QStringLiteral("a\rb"));
    }

    void languageTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("language");
        // The extension is compared without regard to case (A.TSX), and a dot in a directory name
        // doesn't start one: dir.v2/file has no language. An empty second column stands for no
        // language, as value_or() in the check turns nullopt into an empty text.
        const QList<QPair<QString, QString>> rows = {
            {"main.go", "go"},          {"app.dart", "dart"},     {"a.ts", "typescript"},
            {"A.TSX", "typescript"},    {"a.mjs", "javascript"},  {"a.cjs", "javascript"},
            {"a.pyw", "python"},        {"lib.rs", "rust"},       {"A.java", "java"},
            {"b.kts", "kotlin"},        {"c.swift", "swift"},     {"icon.svg", "xml"},
            {"s.less", "css"},          {"p.json", "json"},       {"ci.yml", "yaml"},
            {"x.fish", "bash"},         {"q.sql", "sql"},         {"README.markdown", "markdown"},
            {"x.hpp", "cpp"},           {"Program.cs", "csharp"}, {"index.php", "php"},
            {"Makefile", ""},           {"notes.txt", ""},        {"dir.v2/file", ""},
        };
        for (const auto &[path, language] : rows)
            QTest::newRow(qPrintable(path)) << path << language;
    }
    void languageTable()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        QCOMPARE(SyntaxHighlighter::languageFor(path).value_or(QString()), language);
    }

    // While a request's files load, every grammar is loaded, one per turn of the event
    // loop; the colours below are then drawn with grammars loaded that way.
    void grammarsLoadWhenIdle()
    {
        QVERIFY(!SyntaxHighlighter::grammarsLoaded());
        SyntaxHighlighter::loadGrammarsWhenIdle();
        // Still not all loaded right after the call: the rest is left to the event loop, which the
        // wait below keeps turning.
        QVERIFY(!SyntaxHighlighter::grammarsLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(SyntaxHighlighter::grammarsLoaded(), 60000);
    }

    // One line per language: the colour of one token, as the reviewer sees it.
    void tokenColours_data()
    {
        // A token must occur first where it is meant, because the check looks it up with
        // indexOf(): "v" with its quotes is found at 6 in the JSON line, past the key.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QColor>("color");
        using namespace theme::color;
        QTest::newRow("go keyword") << "go" << "func main() {" << "func" << code::keyword;
        QTest::newRow("dart string") << "dart" << "var s = 'hi';" << "'hi'" << code::string;
        QTest::newRow("typescript comment")
            << "typescript" << "let a = 1; // note" << "// note" << code::comment;
        QTest::newRow("javascript number")
            << "javascript" << "const n = 42;" << "42" << code::number;
        QTest::newRow("python keyword") << "python" << "def run():" << "def" << code::keyword;
        QTest::newRow("rust type") << "rust" << "let x: u32 = 1;" << "u32" << code::type;
        QTest::newRow("java keyword") << "java" << "public class A {}" << "public"
                                      << code::keyword;
        QTest::newRow("kotlin keyword") << "kotlin" << "val a = 1" << "val" << code::keyword;
        QTest::newRow("swift keyword") << "swift" << "let a = 1" << "let" << code::keyword;
        QTest::newRow("xml string") << "xml" << "<a href=\"x\">" << "\"x\"" << code::string;
        QTest::newRow("css number") << "css" << "a { width: 10px; }" << "10px" << code::number;
        QTest::newRow("json string") << "json" << "{\"k\": \"v\"}" << "\"v\"" << code::string;
        QTest::newRow("yaml comment") << "yaml" << "# note" << "# note" << code::comment;
        QTest::newRow("bash keyword") << "bash" << "if true; then" << "if" << code::keyword;
        QTest::newRow("sql keyword") << "sql" << "SELECT 1" << "SELECT" << code::keyword;
        QTest::newRow("cpp keyword") << "cpp" << "return 0;" << "return" << code::keyword;
        QTest::newRow("csharp keyword") << "csharp" << "using System;" << "using"
                                        << code::keyword;
        QTest::newRow("php keyword") << "php" << "<?php echo 1; ?>" << "echo" << code::keyword;
        // A diff line of a .php file is PHP code without an opening tag of its own.
        QTest::newRow("php line without tag") << "php"
                                              << "    echo $name;"
                                              << "echo" << code::keyword;
        QTest::newRow("php string without tag") << "php"
                                                << "$a = 'x';"
                                                << "'x'" << code::string;
    }
    void tokenColours()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(QString, token);
        QFETCH(QColor, color);
        const QColor base = theme::color::teal;
        const QList<StyledSpan> spans = SyntaxHighlighter::build(line, base, language);
        const int at = line.indexOf(token);
        QVERIFY(at >= 0);
        int covered = 0;
        // The spans must tile the line: each starts where the ones before it end, and together
        // they cover all of it. A gap or overlap fails at once. Only the span holding the token's
        // first character is checked for colour.
        for (const StyledSpan &span : spans) {
            QCOMPARE(span.start, covered);
            covered += span.length;
            if (span.start <= at && at < span.start + span.length)
                QCOMPARE(span.color, color);
        }
        QCOMPARE(covered, line.size());
    }

    void plainWhereNothingIsKnown()
    {
        const QColor base = theme::color::error;
        // One span over all nine characters in the base colour, for three cases: no language, a
        // blank line, and a language the highlighter doesn't know.
        const QList<StyledSpan> plain{{0, 9, base}};
        QCOMPARE(SyntaxHighlighter::build(QStringLiteral("func f() "), base, std::nullopt), plain);
        QCOMPARE(SyntaxHighlighter::build(QStringLiteral("         "), base, QStringLiteral("go")),
                 plain);
        QCOMPARE(SyntaxHighlighter::build(QStringLiteral("func f() "), base,
                                          QStringLiteral("cobol")),
                 plain);
    }

    // A minified line is coloured up to the bound, the rest drawn plain in one run.
    void longLineIsBounded()
    {
        // Ten characters a thousand times make 10000. The last span must start exactly at the
        // bound and reach the end, so no coloured span crosses it.
        const QString line = QStringLiteral("var a = 1;").repeated(1000);
        const QColor base = theme::color::teal;
        const QList<StyledSpan> spans =
            SyntaxHighlighter::build(line, base, QStringLiteral("javascript"));
        QCOMPARE(spans.last().start, SyntaxHighlighter::maxHighlightedLength);
        QCOMPARE(spans.last().length, line.size() - SyntaxHighlighter::maxHighlightedLength);
        QCOMPARE(spans.last().color, base);
    }
};

QTEST_MAIN(DiffRowsTest)
#include "tst_ui_diff_rows.moc"
