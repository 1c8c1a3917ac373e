#pragma once

#include "models/analysis_verdict.h"
#include "models/github_models.h"
#include "models/pr_diff_models.h"

#include <QHash>
#include <QList>
#include <QString>

namespace quillbay {

// The review prompt sent to the model and the reading of its answer.
class AnalysisPrompt
{
public:
    // Diff characters for the whole prompt.
    static constexpr int diffBudget = 2500;
    // File-context characters per file, plus markers.
    static constexpr int contextPerFile = 2000;
    // File-context characters for the whole prompt: with the diff and the texts this keeps
    // the prompt inside the 8,192-token context the request sets.
    static constexpr int contextBudget = 16000;

    // In the AI language's texts; an unknown code gives German.
    static QString build(const GitHubPullRequest &pr, const QList<PrFile> &files,
                         const QHash<QString, QString> &contents, const QString &language);

    // A window of at most about 2000 characters around the changed lines (zero-based).
    static QString extractFileContext(const QString &content, const QList<int> &changedLines);

    // The verdict the answer names. A line naming more than one marker (an echo of the
    // format line) does not count; otherwise approval wins over rejection over review.
    static AnalysisVerdict extractVerdict(const QString &text);
    // The answer without its verdict markers, trimmed.
    static QString removeVerdictMarkers(const QString &text);
};

} // namespace quillbay
