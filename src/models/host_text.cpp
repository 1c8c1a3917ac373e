#include "models/host_text.h"

#include "models/text_cut.h"

#include <algorithm>

namespace quillbay {

namespace {

bool isBidiControl(QChar c)
{
    const char16_t unit = c.unicode();
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

// A UTF-16 unit takes at most three UTF-8 bytes: this many bytes hold more units than
// are kept, even when the cut splits the last character.
constexpr qsizetype keptBytes = qsizetype(maxHostTextLength + 2) * 3;

QString shown(QString text, bool cutBefore)
{
    text.truncate(std::remove_if(text.begin(), text.end(), isBidiControl) - text.begin());
    if (cutBefore && text.size() <= maxHostTextLength)
        return text + QStringLiteral("…");
    return cutWithEllipsis(text, maxHostTextLength);
}

} // namespace

QString shownHostText(QStringView text)
{
    return shown(text.left(keptBytes).toString(), text.size() > keptBytes);
}

QString shownHostText(std::string_view utf8)
{
    const bool cut = qsizetype(utf8.size()) > keptBytes;
    const qsizetype length = cut ? keptBytes : qsizetype(utf8.size());
    return shown(QString::fromUtf8(utf8.data(), length), cut);
}

} // namespace quillbay
