#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace quillbay::demo {

// Gives the server workers for every connection several clients keep open at once.
void serveWithEnoughWorkers(httplib::Server &server);

// Binds a server to a free loopback port and, from start() until this object goes, serves
// it from a thread of its own. Routes are added between construction and start(); declare
// it after everything the routes use, so it stops serving before those go.
class LoopbackServing
{
public:
    explicit LoopbackServing(httplib::Server &server);
    ~LoopbackServing();
    LoopbackServing(const LoopbackServing &) = delete;
    LoopbackServing &operator=(const LoopbackServing &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:{port}"
    std::string base() const;
    // Returns once the server accepts: a stop() before that would be ignored.
    void start();

private:
    httplib::Server &m_server;
    int m_port;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

} // namespace quillbay::demo
