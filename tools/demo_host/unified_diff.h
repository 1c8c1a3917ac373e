#pragma once

#include <string>

namespace quillbay::demo {

// A unified diff ("@@ -a,b +c,d @@" hunks with three lines of context) of two texts,
// as GitHub's "patch" and GitLab's "diff" fields hold it: no file header lines.
std::string unifiedDiff(const std::string &oldText, const std::string &newText);

} // namespace quillbay::demo
