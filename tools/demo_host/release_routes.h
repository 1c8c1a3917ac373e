#pragma once

namespace httplib {
class Server;
}

namespace quillbay::demo {

// The project identifier the demo's release service expects.
inline constexpr const char *releaseProject = "quillbay-demo";

// The release-information service: the latest release is one minor version above the
// app's own, so the demo shows the update notice.
void addReleaseRoutes(httplib::Server &server);

} // namespace quillbay::demo
