/*
 * The server is bound first because the routes need its address, and the serving thread starts
 * only once the routes are registered.
 */
#include "loopback_demo_host.h"

#include "release_routes.h"

#include <httplib.h>

namespace quillbay::demo {

LoopbackDemoHost::LoopbackDemoHost()
    : m_server(std::make_unique<httplib::Server>())
    , m_serving(*m_server)
{
    m_base = m_serving.base();
    m_routes = std::make_unique<DemoRoutes>(*m_server, m_base);
    addReleaseRoutes(*m_server);
    m_serving.start();
}

LoopbackDemoHost::~LoopbackDemoHost() = default;

} // namespace quillbay::demo
