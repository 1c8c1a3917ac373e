#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quillbay {

// A note on one changed file that its section header shows (a blueprint deviation):
// amber for a mere line-ending change, red for everything else.
struct FileMark
{
    QString text;
    bool lineEndingOnly = false;
};

// Looks up the mark of a file path; the viewer shows none while no lookup is given.
using FileMarkLookup = std::function<std::optional<FileMark>(const QString &path)>;

} // namespace quillbay
