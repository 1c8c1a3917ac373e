#pragma once

#include <QString>

#include <optional>

namespace quillbay {

// The recommendation extracted from an analysis. The names are the stored form.
enum class AnalysisVerdict { none, approve, review, reject };

// The step of a running analysis.
enum class AnalysisPhase { idle, loadingContext, building, streaming };

QString verdictName(AnalysisVerdict verdict);
// The verdict whose name equals the text; none for any other text.
AnalysisVerdict verdictFromName(const QString &name);

} // namespace quillbay
