// A stand-in for GitHub, GitLab, Ollama and the release service on 127.0.0.1 with a
// realistic demo inbox.
// Usage: quillbay_demo_host [--port N]   (0 or no port: a free one; printed first)

#include "demo_routes.h"
#include "loopback_serving.h"
#include "ollama_routes.h"
#include "release_routes.h"

#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
            return 2;
        }
    }
    httplib::Server server;
    quillbay::demo::serveWithEnoughWorkers(server);
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    quillbay::demo::DemoRoutes routes(server, "http://127.0.0.1:" + std::to_string(port));
    quillbay::demo::OllamaRoutes ollama(server);
    quillbay::demo::addReleaseRoutes(server);
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
