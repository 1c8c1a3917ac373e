#pragma once

#include <QString>
#include <QStringList>

namespace quillbay {

// How much of a request the model saw: the files whose whole diff reached it, the files
// it did not see, and the generated or vendored files left out on purpose.
struct AnalysisCoverage
{
    int reviewed = 0;
    QStringList missing;
    QStringList leftOut;
    // The server said the input was cut at the context size.
    bool inputCut = false;

    // Files meant to be reviewed: all but those left out on purpose.
    int meant() const { return reviewed + int(missing.size()); }
    bool isComplete() const { return missing.isEmpty() && !inputCut; }
    // "120 von 300 Dateien geprüft", with the files left out and a cut input named.
    QString line() const;

    bool operator==(const AnalysisCoverage &other) const = default;
};

} // namespace quillbay
