/*
 * Collects the commit ids of a merge request from members handed over one at a time in whatever
 * order they come, so headSha() is final only after the last member was read.
 */
#include "models/gitlab_commit_fields.h"

#include "models/commit_sha.h"

namespace quillbay {

void GitLabCommitFields::read(std::string_view key, hostjson::Value value)
{
    if (key == "sha") {
        sha = hostjson::optString(value);
    } else if (key == "diff_refs") {
        // Cleared first, so that a repeated or null "diff_refs" leaves nothing of an earlier one
        // behind.
        head = base = start = std::nullopt;
        hostjson::forEachField(value, [&](std::string_view name, hostjson::Value member) {
            if (name == "head_sha")
                head = hostjson::optString(member);
            else if (name == "base_sha")
                base = hostjson::optString(member);
            else if (name == "start_sha")
                start = hostjson::optString(member);
        });
    }
}

std::optional<QString> GitLabCommitFields::headSha() const
{
    return hasSha(head) ? head : shaOrNone(sha);
}

} // namespace quillbay
