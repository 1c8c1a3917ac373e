/*
 * Answers the lookup of the latest release with a fixed row whose version is computed from
 * QUILLBAY_VERSION, one minor version above it. The handler keeps no state, and a request must
 * name the expected project in its header to get the row.
 */
#include "release_routes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace quillbay::demo {

namespace {

// "major.minor.patch" of the app, one minor version up.
std::string nextMinorVersion()
{
    const std::string current = QUILLBAY_VERSION;
    const size_t first = current.find('.');
    const int major = std::atoi(current.substr(0, first).c_str());
    // atoi stops at the second dot, so "1.4.2" gives major 1 and minor 4, and the result is
    // "1.5.0". Without a dot the minor counts as 0: "3" becomes "3.1.0".
    const int minor = first == std::string::npos ? 0 : std::atoi(current.c_str() + first + 1);
    return std::to_string(major) + "." + std::to_string(minor + 1) + ".0";
}

} // namespace

void addReleaseRoutes(httplib::Server &server)
{
    server.Get("/v1/tablesdb/databases/updates/tables/releases/rows/latest",
               [](const httplib::Request &request, httplib::Response &response) {
                   using Json = nlohmann::ordered_json;
                   // An absent header reads as an empty string, so it is compared like any other
                   // value.
                   if (request.get_header_value("X-Appwrite-Project") != releaseProject) {
                       response.status = 404;
                       response.set_content(
                           Json{{"message", "Project with the requested ID could not be found."},
                                {"code", 404},
                                {"type", "project_not_found"}}
                               .dump(),
                           "application/json");
                       return;
                   }
                   const Json body = {
                       {"$id", "latest"},
                       {"data",
                        {{"version", nextMinorVersion()},
                         {"download_url", "https://github.com/quillbay/quillbay/releases/latest"},
                         {"release_notes", "Team-Modell: Profil, Modelfile und AI-Learn"},
                         {"published_at", "2025-05-02T08:00:00.000+00:00"}}}};
                   response.set_content(body.dump(), "application/json");
               });
}

} // namespace quillbay::demo
