#include "support/logged_demo_host.h"

#include "demo_routes.h"

#include <regex>

namespace quillbay::test {

LoggedDemoHost::LoggedDemoHost()
{
    m_base = QString::fromStdString(m_serving.base());
    m_routes = std::make_unique<demo::DemoRoutes>(m_server, m_base.toStdString());
    // After the route ran, so the request body has been read off the connection, and before
    // the answer is written: the client cannot have seen it yet, so the log holds every
    // change in the order it was sent. GitHub's GraphQL queries are reads.
    m_server.set_post_routing_handler(
        [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(m_mutex);
            if (!m_failing.empty() && std::regex_match(request.path, std::regex(m_failing))) {
                response.status = 500;
                response.set_content(R"({"message":"Server Error"})", "application/json");
            }
            if (request.method != "GET" && request.path != "/graphql")
                m_posts.push_back({request.method, request.path, request.body});
        });
    m_serving.start();
}

LoggedDemoHost::~LoggedDemoHost() = default;

void LoggedDemoHost::failPaths(const std::string &pattern)
{
    std::lock_guard lock(m_mutex);
    m_failing = pattern;
}

std::vector<Posted> LoggedDemoHost::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

} // namespace quillbay::test
