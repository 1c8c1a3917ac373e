#pragma once

#include <QString>

#include <optional>

namespace quillbay {

// Hosts send an empty text where a commit is unknown; both mean "no commit".
inline bool hasSha(const std::optional<QString> &sha)
{
    return sha && !sha->isEmpty();
}

// A commit named by its SHA, whole or abbreviated (7 to 64 lower-case hex digits): safe to
// put into a URL or a file.
inline bool isCommitSha(const QString &text)
{
    if (text.size() < 7 || text.size() > 64)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

inline std::optional<QString> shaOrNone(const std::optional<QString> &sha)
{
    return hasSha(sha) ? sha : std::nullopt;
}

} // namespace quillbay
