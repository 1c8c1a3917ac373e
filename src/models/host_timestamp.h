#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillbay {

// Reads an ISO 8601 timestamp as the hosts send it: "Z" or a numeric offset, and 0 to 9
// fraction digits (cut to milliseconds). nullopt when the text is no valid instant.
std::optional<QDateTime> parseHostTimestamp(const QString &text);

} // namespace quillbay
