/*
 * Answers keyboard moves by walking the model's flat row list and reading the line types behind
 * the rows. The block search steps row by row and asks of each whether a run of changes begins
 * there, which in turn rests on the changed-row test. Nothing is stored between calls, and the
 * searches return -1 when they find nothing.
 */
#include "ui/reviews/diff_navigation.h"

#include "ui/reviews/diff_list_model.h"

namespace quillbay {

namespace {

bool isChange(const DiffListModel &model, int file, int line)
{
    // An empty split cell has line -1, which must not reach the index below.
    if (line < 0)
        return false;
    const DiffLineType type = model.files()[file].lines()[line].type();
    return type == DiffLineType::add || type == DiffLineType::remove;
}

// A changed row whose predecessor in the same file is no changed row. A form between
// two changed lines does not split their block.
bool startsBlock(const DiffListModel &model, int row)
{
    if (!isChangedRow(model, row))
        return false;
    // Looks back past forms only. With additions at rows 5 and 7 and a form at 6, row 7 skips to
    // 5, finds a change there and so starts no block.
    for (int before = row - 1; before >= 0; --before) {
        const DiffRow &previous = model.row(before);
        if (previous.file != model.row(row).file)
            return true;
        if (previous.kind == DiffRowKind::form)
            continue;
        return !isChangedRow(model, before);
    }
    return true;
}

} // namespace

bool isChangedRow(const DiffListModel &model, int row)
{
    if (row < 0 || row >= model.rowCount())
        return false;
    const DiffRow &diffRow = model.row(row);
    if (diffRow.kind == DiffRowKind::line)
        return isChange(model, diffRow.file, diffRow.a);
    if (diffRow.kind == DiffRowKind::splitLine)
        return isChange(model, diffRow.file, diffRow.a) || isChange(model, diffRow.file, diffRow.b);
    return false;
}

int changedBlockRow(const DiffListModel &model, int from, int direction)
{
    const int count = model.rowCount();
    const int step = direction < 0 ? -1 : 1;
    // A backward search from no row begins past the end, so the last row is tested too. Going back
    // from inside a block lands on that block's own first row.
    int row = from < 0 && step < 0 ? count : from;
    for (row += step; row >= 0 && row < count; row += step)
        if (startsBlock(model, row))
            return row;
    return -1;
}

int rowOfLine(const DiffListModel &model, int file, int line)
{
    const int start = model.fileRow(file);
    if (start < 0 || line < 0)
        return -1;
    for (int row = start + 1; row < model.rowCount() && model.row(row).file == file; ++row) {
        const DiffRow &diffRow = model.row(row);
        // A form keeps its commented line in a as well, so it is ruled out to give the line's own
        // row.
        const bool shows = diffRow.kind == DiffRowKind::splitLine
                               ? diffRow.a == line || diffRow.b == line
                               : diffRow.kind != DiffRowKind::form && diffRow.a == line;
        if (shows)
            return row;
    }
    return -1;
}

int commentLineOfRow(const DiffListModel &model, int row)
{
    if (row < 0 || row >= model.rowCount())
        return -1;
    const DiffRow &diffRow = model.row(row);
    const PrDiffLines &lines = model.files()[diffRow.file].lines();
    if (diffRow.kind == DiffRowKind::line)
        return canCommentOn(lines[diffRow.a]) ? diffRow.a : -1;
    if (diffRow.kind == DiffRowKind::splitLine) {
        const SplitRow pair{diffRow.a, diffRow.b};
        const int right = rightCommentLine(lines, pair);
        return right >= 0 ? right : leftCommentLine(lines, pair);
    }
    return -1;
}

} // namespace quillbay
