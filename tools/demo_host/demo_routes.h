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
    // A review, comment or approval the host accepted or refused.
    struct Post
    {
        std::string path;
        std::string body;
        int status;
    };

    // webBase is the address shown in web_url / url fields.
    DemoRoutes(httplib::Server &server, std::string webBase);

    // Every review, comment and approval posted so far, in order ("/demo/reviews" lists them).
    std::vector<Post> posts() const;

private:
    void record(const std::string &path, const std::string &body, int status);

    void addGitLab(httplib::Server &server);
    void addGitHub(httplib::Server &server);

    std::string m_webBase;
    mutable std::mutex m_mutex;
    std::vector<Post> m_posts;
    std::set<std::string> m_viewed; // "{repo}#{number}:{path}" marked on GitHub
};

} // namespace quillbay::demo
