#pragma once

#include <QString>

#include "loopback_serving.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace quillbay::test {

// What the client sent.
struct RecordedRequest
{
    std::string method;
    std::string path;    // decoded
    std::string rawPath; // as sent, percent-encoding kept
    std::string rawQuery;
    std::multimap<std::string, std::string> params;  // decoded query parameters
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string param(const std::string &key) const;
    bool hasParam(const std::string &key) const { return params.count(key) > 0; }
    std::string header(const std::string &name) const; // case-insensitive
    bool hasHeader(const std::string &name) const;
};

// What the server answers. With chunks the body is streamed piece by piece (chunked
// transfer), chunkDelay apart; delay holds the answer back before anything is sent.
struct FakeResponse
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunkDelay{0};
    // Announce this Content-Length but close the connection after `body` (truncation).
    size_t announcedLength = 0;

    static FakeResponse json(const std::string &body, int status = 200);
};

// A real HTTP server on 127.0.0.1 (random port) on its own thread. Routes match the
// method and the decoded path (a regular expression, whole match); later routes win
// over earlier ones for the same request, so a test can override a default. Unmatched
// requests get 404 {"message": "Not Found"}. Every request is recorded.
class FakeHttpServer
{
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    void on(const std::string &method, const std::string &pathPattern, Handler handler);
    void on(const std::string &method, const std::string &pathPattern, FakeResponse response);

    int port() const { return m_serving.port(); }
    QString baseUrl() const;

    std::vector<RecordedRequest> requests() const;
    // Requests whose decoded path matches the pattern.
    std::vector<RecordedRequest> requestsTo(const std::string &pathPattern) const;
    void clearRequests();

private:
    struct Route
    {
        std::string method;
        std::regex path;
        Handler handler;
    };

    void dispatch(const void *request, void *response);

    std::unique_ptr<httplib::Server> m_server;
    mutable std::mutex m_mutex;
    std::vector<Route> m_routes;
    std::vector<RecordedRequest> m_requests;
    demo::LoopbackServing m_serving; // last: stops before what the handlers use goes
};

} // namespace quillbay::test
