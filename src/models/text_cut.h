#pragma once

#include <QString>

namespace quillbay {

// text itself when it has at most maxLength UTF-16 units; otherwise its first maxLength
// units followed by "…", one unit fewer where the cut would split a surrogate pair.
QString cutWithEllipsis(const QString &text, int maxLength);

} // namespace quillbay
