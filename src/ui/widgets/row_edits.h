#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace quillbay {

// Names a row of a list model: its kind and what tells it apart from the others of its kind.
using RowKey = QPair<int, QString>;

// The steps that turn one list of rows into another, in the order a model announces them:
// first the removals, then the moves, then the insertions. Rows that stay keep their key.
struct RowEdits
{
    // Rows first..last of the list as it is when the step is taken.
    struct Span
    {
        int first;
        int last;
        bool operator==(const Span &) const = default;
    };
    // The row at `from` is taken out and put back so that it ends up at `to`.
    struct Move
    {
        int from;
        int to;
        bool operator==(const Move &) const = default;
    };

    // From the last to the first, so that each span still names the rows it meant.
    QList<Span> removals;
    QList<Move> moves;
    // From the first to the last, in the positions of the new list.
    QList<Span> insertions;
};

// The edits from `before` to `after`; none (a reset instead) when a key occurs twice in a
// list or more than maxMoves rows would have to move (a new sort order moves nearly every
// row, and one reset costs less than a notification each).
std::optional<RowEdits> planRowEdits(const QList<RowKey> &before, const QList<RowKey> &after,
                                     int maxMoves);

} // namespace quillbay
