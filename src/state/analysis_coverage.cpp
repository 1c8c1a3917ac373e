/*
 * Builds one German line from the coverage figures: 120 reviewed and 180 missing files read as 120
 * von 300, with left-out files or a cut input appended when present.
 */
#include "state/analysis_coverage.h"

namespace quillbay {

QString AnalysisCoverage::line() const
{
    QString text = QStringLiteral("%1 von %2 Dateien geprüft").arg(reviewed).arg(meant());
    if (!leftOut.isEmpty())
        text += QStringLiteral(" · %1 generiert/vendored ausgelassen").arg(leftOut.size());
    if (inputCut)
        text += QStringLiteral(" · Eingabe am Kontextlimit abgeschnitten");
    return text;
}

} // namespace quillbay
