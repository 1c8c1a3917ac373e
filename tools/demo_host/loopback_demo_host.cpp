#include "loopback_demo_host.h"

#include "release_routes.h"

#include <httplib.h>

namespace quillbay::demo {

LoopbackDemoHost::LoopbackDemoHost()
    : m_server(std::make_unique<httplib::Server>())
{
    const int port = m_server->bind_to_any_port("127.0.0.1");
    m_base = "http://127.0.0.1:" + std::to_string(port);
    m_routes = std::make_unique<DemoRoutes>(*m_server, m_base);
    addReleaseRoutes(*m_server);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

LoopbackDemoHost::~LoopbackDemoHost()
{
    m_server->stop();
    m_thread.join();
}

} // namespace quillbay::demo
