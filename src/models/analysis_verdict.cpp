#include "models/analysis_verdict.h"

namespace quillbay {

QString verdictName(AnalysisVerdict verdict)
{
    switch (verdict) {
    case AnalysisVerdict::approve:
        return QStringLiteral("approve");
    case AnalysisVerdict::review:
        return QStringLiteral("review");
    case AnalysisVerdict::reject:
        return QStringLiteral("reject");
    case AnalysisVerdict::none:
        break;
    }
    return QStringLiteral("none");
}

AnalysisVerdict verdictFromName(const QString &name)
{
    for (AnalysisVerdict verdict :
         {AnalysisVerdict::approve, AnalysisVerdict::review, AnalysisVerdict::reject})
        if (name == verdictName(verdict))
            return verdict;
    return AnalysisVerdict::none;
}

} // namespace quillbay
