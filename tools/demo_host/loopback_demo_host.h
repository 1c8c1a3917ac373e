#pragma once

#include "demo_routes.h"
#include "loopback_serving.h"

#include <memory>
#include <string>

namespace quillbay::demo {

// The demo host (hosting and release routes) on a free loopback port, served from a
// thread of its own while the object lives, for tests.
class LoopbackDemoHost
{
public:
    LoopbackDemoHost();
    ~LoopbackDemoHost();

    // "http://127.0.0.1:{port}"
    const std::string &base() const { return m_base; }
    DemoRoutes &routes() { return *m_routes; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_base;
    std::unique_ptr<DemoRoutes> m_routes;
    LoopbackServing m_serving; // last: stops before the routes go
};

} // namespace quillbay::demo
