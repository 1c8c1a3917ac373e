/*
 * Shortens a text that is over its limit, keeping surrogate pairs whole.
 */
#include "models/text_cut.h"

namespace quillbay {

QString cutWithEllipsis(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    int length = maxLength;
    // With "a😀b" and maxLength 2 the last kept unit is the emoji's first half, so the result is
    // "a…".
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QStringLiteral("…");
}

} // namespace quillbay
