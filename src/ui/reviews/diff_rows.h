#pragma once

#include "models/pr_diff_models.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

namespace quillbay {

// A line of a split view: indexes into the file's lines, -1 for an empty cell. A hunk
// header has only its left side; a context line sits on both sides.
struct SplitRow
{
    int left = -1;
    int right = -1;

    bool operator==(const SplitRow &other) const = default;
};

// Pairs removals with the additions that follow them, row by row.
QVector<SplitRow> buildSplitRows(const PrDiffLines &lines);

// Whether a comment can be opened on a line: only lines that carry a number in the file
// (not hunk headers, not the "\ No newline" marker).
bool canCommentOn(const PrDiffLine &line);
bool canCommentOn(const PrDiffLines &lines, qsizetype index);

// Which line of a split row a comment opens on from each side, -1 when that side offers
// none: the left side only for a removal, the right side for any numbered line.
int leftCommentLine(const PrDiffLines &lines, const SplitRow &row);
int rightCommentLine(const PrDiffLines &lines, const SplitRow &row);

// A line's text as drawn: without the carriage return of a CRLF file.
QStringView shownText(QStringView content);

enum class DiffRowKind : quint8 { fileHeader, markStrip, noData, hunk, line, splitLine, form };

// One row of the viewer's flat list; 16 bytes, so a huge request costs little.
struct DiffRow
{
    DiffRowKind kind;
    qint32 file;
    // line: the line index; splitLine: left and right line (-1 for none); hunk: the
    // header's line; form: the commented line.
    qint32 a = -1;
    qint32 b = -1;
};

// The rows of one file for the given view settings; the form follows the line it is
// open on (commentLine, -1 for none). A marked file shows its mark's text in a strip
// under the header, collapsed or not.
QVector<DiffRow> fileRows(int fileIndex, const PrFile &file, bool collapsed, bool split,
                          int commentLine, bool marked = false);

} // namespace quillbay
