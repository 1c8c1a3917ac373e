#pragma once

#include "models/pr_diff_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillbay {

// A finding of the analysis that names a changed file and, where it can be told, a line.
struct AnalysisFinding
{
    QString path;
    std::optional<int> line;
    // The finding's own lines, as the model wrote them.
    QString text;
    bool critical = false;

    bool operator==(const AnalysisFinding &other) const = default;
};

// Reads the findings of an analysis leniently: a line that begins with a file of the
// request in backticks (optionally "path:line", "path:line-line", or a line named after
// it) starts a finding, which runs to the next one or a blank line. Without a line, the
// quoted code snippet is looked up among the file's diff lines. At most maxFindings.
QList<AnalysisFinding> readFindings(const QString &text, const QList<PrFile> &files);

inline constexpr int maxFindings = 200;

} // namespace quillbay
