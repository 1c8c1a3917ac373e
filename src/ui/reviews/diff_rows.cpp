/*
 * Turns a file's diff lines into the rows the viewer lists, either one row per line or removals
 * paired with additions. In split view the pairing runs first, and its result becomes list rows
 * with the open comment form slotted in. Rows hold line indexes and no text, so they fit only the
 * line list they were built from.
 */
#include "ui/reviews/diff_rows.h"

namespace quillbay {

QVector<SplitRow> buildSplitRows(const PrDiffLines &lines)
{
    QVector<SplitRow> rows;
    rows.reserve(lines.size());
    int i = 0;
    const int count = lines.size();
    while (i < count) {
        const DiffLineType type = lines.typeAt(i);
        if (type == DiffLineType::hunkHeader) {
            rows.append({i, -1});
            ++i;
            continue;
        }
        if (type == DiffLineType::context) {
            rows.append({i, i});
            ++i;
            continue;
        }
        // Takes a run of removals and the additions right after it. A line that gets here is one
        // or the other, so at least one of the two loops moves on; a new line type needs its own
        // branch above, or the outer loop never ends.
        const int removalsStart = i;
        while (i < count && lines.typeAt(i) == DiffLineType::remove)
            ++i;
        const int removals = i - removalsStart;
        const int additionsStart = i;
        while (i < count && lines.typeAt(i) == DiffLineType::add)
            ++i;
        const int additions = i - additionsStart;
        // Removals 3 to 5 followed by additions 6 and 7 give (3, 6), (4, 7) and (5, -1).
        for (int k = 0; k < qMax(removals, additions); ++k)
            rows.append({k < removals ? removalsStart + k : -1,
                         k < additions ? additionsStart + k : -1});
    }
    return rows;
}

bool canCommentOn(const PrDiffLine &line)
{
    return line.type() != DiffLineType::hunkHeader && (line.newLine() || line.oldLine());
}

bool canCommentOn(const PrDiffLines &lines, qsizetype index)
{
    return lines.typeAt(index) != DiffLineType::hunkHeader && lines.hasNumberAt(index);
}

int leftCommentLine(const PrDiffLines &lines, const SplitRow &row)
{
    // Equal sides mean a context line, which takes its comment on the right side.
    if (row.left < 0 || row.left == row.right)
        return -1;
    return lines.typeAt(row.left) == DiffLineType::remove && canCommentOn(lines, row.left)
               ? row.left
               : -1;
}

int rightCommentLine(const PrDiffLines &lines, const SplitRow &row)
{
    return row.right >= 0 && canCommentOn(lines, row.right) ? row.right : -1;
}

QStringView shownText(QStringView content)
{
    // The result is a view into the caller's text, which must outlive it.
    return content.endsWith(QLatin1Char('\r')) ? content.chopped(1) : content;
}

QVector<DiffRow> fileRows(int fileIndex, const PrFile &file, bool collapsed, bool split,
                          int commentLine, bool marked)
{
    QVector<DiffRow> rows;
    rows.append({DiffRowKind::fileHeader, fileIndex});
    if (marked)
        rows.append({DiffRowKind::markStrip, fileIndex});
    if (collapsed)
        return rows;
    const PrDiffLines &lines = file.lines();
    if (lines.isEmpty()) {
        rows.append({DiffRowKind::noData, fileIndex});
        return rows;
    }
    const auto addForm = [&](int line) {
        // Without the first test, -1 for no open form would match -1 for no line.
        if (line >= 0 && line == commentLine)
            rows.append({DiffRowKind::form, fileIndex, line});
    };
    if (!split) {
        rows.reserve(lines.size() + 2);
        for (int i = 0; i < lines.size(); ++i) {
            const bool hunk = lines.typeAt(i) == DiffLineType::hunkHeader;
            rows.append({hunk ? DiffRowKind::hunk : DiffRowKind::line, fileIndex, i});
            addForm(i);
        }
        return rows;
    }
    const QVector<SplitRow> pairs = buildSplitRows(lines);
    rows.reserve(pairs.size() + 2);
    for (const SplitRow &pair : pairs) {
        if (pair.left >= 0 && lines.typeAt(pair.left) == DiffLineType::hunkHeader) {
            rows.append({DiffRowKind::hunk, fileIndex, pair.left});
            continue;
        }
        rows.append({DiffRowKind::splitLine, fileIndex, pair.left, pair.right});
        const int left = leftCommentLine(lines, pair);
        // Adds at most one form per pair. For the pair (4, 7), commentLine 4 is matched on the
        // left and 7 on the right.
        addForm(left == commentLine ? left : rightCommentLine(lines, pair));
    }
    return rows;
}

} // namespace quillbay
