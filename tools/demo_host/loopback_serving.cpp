#include "loopback_serving.h"

#include <httplib.h>

#include <chrono>

namespace quillbay::demo {

void serveWithEnoughWorkers(httplib::Server &server)
{
    // Clients keep their connections open between requests, and each open connection holds
    // a worker for up to five seconds: with the default eight workers, a few accounts'
    // connections left the next request waiting.
    server.new_task_queue = [] {
        return new httplib::ThreadPool(64);
    };
}

LoopbackServing::LoopbackServing(httplib::Server &server)
    : m_server(server)
    , m_port(server.bind_to_any_port("127.0.0.1"))
{
    serveWithEnoughWorkers(server);
}

LoopbackServing::~LoopbackServing()
{
    if (!m_thread.joinable())
        return;
    m_server.stop();
    m_thread.join();
}

std::string LoopbackServing::base() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LoopbackServing::start()
{
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_ended = true;
    });
    while (!m_server.is_running() && !m_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace quillbay::demo
