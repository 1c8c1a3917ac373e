#pragma once

#include <QString>

#include <optional>

namespace quillbay {

// A published release newer than the running program.
struct UpdateInfo
{
    QString version;
    std::optional<QString> downloadUrl; // only an https address with a host
    std::optional<QString> releaseNotes;

    bool operator==(const UpdateInfo &other) const = default;
};

} // namespace quillbay
