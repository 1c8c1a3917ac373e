#pragma once

#include "models/pr_diff_models.h"

#include <QList>

namespace quillbay {

// The changes of a repository between an earlier and a later commit.
struct CommitComparison
{
    // The earlier commit is no ancestor of the later one any more (a force push rewrote
    // the history) or the host no longer knows it: there are no changes since it to show.
    bool baseGone = false;
    // Commits after the earlier one up to the later one.
    qint64 commitCount = 0;
    QList<PrFile> files;

    bool operator==(const CommitComparison &other) const = default;
};

} // namespace quillbay
