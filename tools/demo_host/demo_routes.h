#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace quillbay::demo {

// Serves the demo inbox on a cpp-httplib server: GitLab's REST API v4 under "/api/v4"
// and the subset of GitHub's REST and GraphQL APIs the client uses at the root. Any
// non-empty token is accepted; a request without one is answered 401 as the hosts do.
class DemoRoutes
{
public:
    // webBase is the address shown in web_url / url fields.
    DemoRoutes(httplib::Server &server, std::string webBase);

    // Reviews, notes and approvals posted so far, as JSON objects ("/demo/reviews" lists
    // them), so a batch run over the demo inbox can be checked.
    std::vector<std::string> postedReviews();

private:
    void addGitLab(httplib::Server &server);
    void addGitHub(httplib::Server &server);
    void record(const std::string &repo, int number, const std::string &kind,
                const std::string &body);

    std::string m_webBase;
    std::mutex m_mutex;
    std::set<std::string> m_viewed; // "{repo}#{number}:{path}" marked on GitHub
    std::vector<std::string> m_posted;
};

} // namespace quillbay::demo
