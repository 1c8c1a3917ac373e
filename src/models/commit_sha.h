#pragma once

#include <QString>

#include <optional>

namespace quillbay {

// Hosts send an empty text where a commit is unknown; both mean "no commit".
inline bool hasSha(const std::optional<QString> &sha)
{
    return sha && !sha->isEmpty();
}

inline std::optional<QString> shaOrNone(const std::optional<QString> &sha)
{
    return hasSha(sha) ? sha : std::nullopt;
}

} // namespace quillbay
