#pragma once

#include "models/hosting_records.h"
#include "models/pr_diff_models.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace quillbay {

// How much a chat request may hold: the context the request names, less the room kept for
// the answer. Tokens are estimated conservatively: three ASCII characters or one other
// UTF-16 unit per token.
struct ContextBudget
{
    static constexpr int defaultContext = 8192;
    static constexpr int answerReserve = 1024;

    int numCtx = defaultContext;

    // The context for a model whose own context is the given one (if known).
    static ContextBudget forModel(std::optional<int> modelContext);
    // Estimate units: a token is three of them.
    qint64 promptUnits() const { return qint64(numCtx - answerReserve) * 3; }
    static qint64 units(QStringView text);
    static qint64 tokens(QStringView text) { return (units(text) + 2) / 3; }
};

// A stretch of one file's diff lines [first, end) reviewed in one pass.
struct PassChunk
{
    int file = 0;
    int first = 0;
    int end = 0;
};

struct AnalysisPass
{
    QList<PassChunk> chunks;
    // Files whose current content goes into this pass as context.
    QList<int> contextFiles;
    // Distinct files of the pass, in order.
    QList<int> files() const;
};

// The passes of one analysis: which diff lines and which file context each chat request
// carries. A request that fits gets one pass of the whole diff.
struct AnalysisPlan
{
    QList<AnalysisPass> passes;
    // Generated and vendored files, left out on purpose.
    QList<int> leftOut;
    int fileCount = 0;

    bool isSinglePass() const { return passes.size() <= 1; }
    // Files whose content is to be fetched, over all passes.
    QList<int> contextFiles() const;
    // Tells plans apart in the cache; empty for a single pass.
    QString key(int numCtx) const;
};

class AnalysisPlanner
{
public:
    // Lock files, minified bundles, vendored folders and files the host marks as generated.
    static bool isGenerated(const PrFile &file);
    // withContext: file contents can be fetched (a fetcher and a head commit exist).
    static AnalysisPlan plan(const ReviewRequest &pr, const QList<PrFile> &files,
                             const QString &language, ContextBudget budget, bool withContext);
    // Estimate units of the context section of one file at most.
    static qint64 contextReserve(const QString &language);
};

} // namespace quillbay
