#pragma once

#include <string>
#include <vector>

namespace quillbay::demo {

// The reference repository of the demo: the approved versions of the build and
// deployment files that the demo requests touch.
inline constexpr const char *blueprintProject = "acme/blueprint";

// The patterns the demo configuration protects.
const std::vector<std::string> &blueprintPatterns();

// The blueprint's text of a path, or nullptr when the blueprint has no such file.
const std::string *blueprintFile(const std::string &path);

} // namespace quillbay::demo
