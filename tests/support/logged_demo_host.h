#pragma once

#include <QString>

#include "loopback_serving.h"

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillbay::demo {
class DemoRoutes;
}

namespace quillbay::test {

struct Posted
{
    std::string method;
    std::string path;
    std::string body;
};

// The demo GitHub (at the root) and GitLab (under /api/v4) on loopback, logging every
// request that changes something (any method but GET; GraphQL reads left out). Requests to
// a path pattern can be made to fail.
class LoggedDemoHost
{
public:
    LoggedDemoHost();
    ~LoggedDemoHost();
    LoggedDemoHost(const LoggedDemoHost &) = delete;
    LoggedDemoHost &operator=(const LoggedDemoHost &) = delete;

    QString base() const { return m_base; }
    void failPaths(const std::string &pattern);
    std::vector<Posted> posts() const;

private:
    httplib::Server m_server;
    std::unique_ptr<demo::DemoRoutes> m_routes;
    QString m_base;
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posts;
    std::string m_failing;
    demo::LoopbackServing m_serving{m_server}; // last: stops before what the handlers use goes
};

} // namespace quillbay::test
