#pragma once

#include "models/analysis_verdict.h"
#include "state/analysis_coverage.h"

#include <QString>

#include <optional>

namespace quillbay {

// How one call of the analysis ended and for which request and head commit, with the
// text and verdict it produced. Callers that act on the result (the batch posts it) must
// not read the analysis state afterwards: the user may have started or cleared another run.
struct AnalysisOutcome
{
    enum class End {
        finished,  // the model's answer ran to its end (or was cut at a limit)
        cached,    // served from the analysis cache
        refused,   // not started: not enabled, not reachable, no model or another run
        cancelled, // stopped by a cancel, an abort or a changed setting
        failed,    // the file fetch or the stream failed
    };

    End end = End::refused;
    QString prKey;
    std::optional<QString> headSha;
    QString text;
    AnalysisVerdict verdict = AnalysisVerdict::none;
    std::optional<QString> error;
    // How much of the request the model saw; none when the run never planned.
    std::optional<AnalysisCoverage> coverage;

    // A result that belongs to the given request and head and may be used as a review.
    bool isUsableFor(const QString &key, const std::optional<QString> &sha) const
    {
        return (end == End::finished || end == End::cached) && prKey == key && headSha == sha;
    }
};

} // namespace quillbay
