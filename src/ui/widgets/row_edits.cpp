#include "ui/widgets/row_edits.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace quillbay {

namespace {

bool hasDuplicates(const QList<RowKey> &keys, QSet<RowKey> &seen)
{
    seen.reserve(int(keys.size()));
    for (const RowKey &key : keys) {
        const int before = int(seen.size());
        seen.insert(key);
        if (seen.size() == before)
            return true;
    }
    return false;
}

// Which entries of `positions` form a longest increasing run (not necessarily adjacent).
std::vector<bool> longestIncreasing(const QList<int> &positions)
{
    const int count = int(positions.size());
    std::vector<int> tails;                     // per run length - 1: the entry ending the best run
    std::vector<int> before(size_t(count), -1); // per entry: the entry before it in its run
    for (int i = 0; i < count; ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), positions[i],
                             [&](int entry, int value) { return positions[entry] < value; });
        const size_t length = size_t(at - tails.begin());
        if (length > 0)
            before[size_t(i)] = tails[length - 1];
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> inRun(size_t(count), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)])
        inRun[size_t(i)] = true;
    return inRun;
}

QList<RowEdits::Span> runsOf(const QList<RowKey> &keys, const QSet<RowKey> &kept)
{
    QList<RowEdits::Span> runs;
    for (int i = 0; i < keys.size(); ++i) {
        if (kept.contains(keys[i]))
            continue;
        if (!runs.isEmpty() && runs.last().last == i - 1)
            runs.last().last = i;
        else
            runs.append({i, i});
    }
    return runs;
}

} // namespace

std::optional<RowEdits> planRowEdits(const QList<RowKey> &before, const QList<RowKey> &after,
                                     int maxMoves)
{
    QSet<RowKey> beforeKeys;
    QSet<RowKey> afterKeys;
    if (hasDuplicates(before, beforeKeys) || hasDuplicates(after, afterKeys))
        return std::nullopt;

    RowEdits edits;
    edits.removals = runsOf(before, afterKeys);
    std::reverse(edits.removals.begin(), edits.removals.end());

    // The rows that stay, in their old order and in their new one.
    QList<RowKey> current;
    current.reserve(before.size());
    QHash<RowKey, int> oldPosition;
    for (const RowKey &key : before) {
        if (afterKeys.contains(key)) {
            oldPosition.insert(key, int(current.size()));
            current.append(key);
        }
    }
    QList<RowKey> target;
    target.reserve(current.size());
    QList<int> positions;
    positions.reserve(current.size());
    for (const RowKey &key : after) {
        if (beforeKeys.contains(key)) {
            target.append(key);
            positions.append(oldPosition.value(key));
        }
    }

    // The longest run already in order stays; every other row moves right behind the row
    // that comes before it in the new order.
    const std::vector<bool> stays = longestIncreasing(positions);
    if (std::count(stays.begin(), stays.end(), false) > maxMoves)
        return std::nullopt;
    for (int t = 0; t < target.size(); ++t) {
        if (stays[size_t(t)])
            continue;
        const int from = int(current.indexOf(target[t]));
        current.removeAt(from);
        const int to = t == 0 ? 0 : int(current.indexOf(target[t - 1])) + 1;
        current.insert(to, target[t]);
        if (from != to)
            edits.moves.append({from, to});
    }

    edits.insertions = runsOf(after, beforeKeys);
    return edits;
}

} // namespace quillbay
