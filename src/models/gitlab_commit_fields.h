#pragma once

#include "models/host_json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quillbay {

// The commit members of a GitLab merge request object, gathered while its fields pass by.
struct GitLabCommitFields
{
    std::optional<QString> head;
    std::optional<QString> base;
    std::optional<QString> start;
    std::optional<QString> sha;

    // Takes the member when it is "sha" or "diff_refs".
    void read(std::string_view key, hostjson::Value value);
    // "diff_refs" → "head_sha" when not empty, else the top-level "sha" when not empty.
    std::optional<QString> headSha() const;
};

} // namespace quillbay
