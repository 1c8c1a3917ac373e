/*
 * Puts incoming requests through dispatch(), which records each one, looks for a route from the
 * newest to the oldest, and sends the answer whole, in chunks or cut short. Tests add routes and
 * read the record while the server is already running, so m_mutex guards both lists. It is
 * released before a route's handler runs, which leaves the handler free to call back into this
 * object.
 */
#include "support/fake_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <thread>

namespace quillbay::test {

namespace {

std::string lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

RecordedRequest record(const httplib::Request &request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    // For "/a%20b?x=1" this gives rawPath "/a%20b" and rawQuery "x=1". Without a question mark,
    // substr with npos takes the whole target and the query stays empty.
    const auto question = request.target.find('?');
    recorded.rawPath = request.target.substr(0, question);
    recorded.rawQuery =
        question == std::string::npos ? std::string() : request.target.substr(question + 1);
    for (const auto &[key, value] : request.params)
        recorded.params.emplace(key, value);
    for (const auto &[name, value] : request.headers)
        recorded.headers.emplace(lower(name), value);
    recorded.body = request.body;
    return recorded;
}

} // namespace

std::string RecordedRequest::param(const std::string &key) const
{
    // A missing parameter and an empty one both come back as an empty string; hasParam() tells
    // them apart.
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

std::string RecordedRequest::header(const std::string &name) const
{
    // record() stored the names in lower case, so the name asked for must be lowered too or "ETag"
    // would never be found.
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::hasHeader(const std::string &name) const
{
    return headers.count(lower(name)) > 0;
}

FakeResponse FakeResponse::json(const std::string &body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    return response;
}

namespace {

std::unique_ptr<httplib::Server> answeringAtOnce()
{
    auto server = std::make_unique<httplib::Server>();
    // Headers and body go out as separate writes: without this, each answer waits for the
    // client's delayed acknowledgement, as no real host's does. Set before the socket binds.
    server->set_tcp_nodelay(true);
    return server;
}

} // namespace

FakeHttpServer::FakeHttpServer()
    : m_server(answeringAtOnce())
    , m_serving(*m_server)
{
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        dispatch(&request, &response);
    };
    // The handlers are in place before start(), so the first request to arrive already reaches
    // dispatch().
    m_server->Get(".*", handler)
        .Post(".*", handler)
        .Put(".*", handler)
        .Patch(".*", handler)
        .Delete(".*", handler);
    m_serving.start();
}

// Defined here because the header only forward-declares httplib::Server, and unique_ptr needs the
// complete type to delete it.
FakeHttpServer::~FakeHttpServer() = default;

void FakeHttpServer::on(const std::string &method, const std::string &pathPattern, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // The pattern is compiled on registration, so a malformed one throws std::regex_error in the
    // test that adds it, not later while serving.
    m_routes.push_back({method, std::regex(pathPattern), std::move(handler)});
}

void FakeHttpServer::on(const std::string &method, const std::string &pathPattern,
                        FakeResponse response)
{
    on(method, pathPattern, [response](const RecordedRequest &) { return response; });
}

QString FakeHttpServer::baseUrl() const
{
    return QString::fromStdString(m_serving.base());
}

std::vector<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> FakeHttpServer::requestsTo(const std::string &pathPattern) const
{
    const std::regex pattern(pathPattern);
    std::vector<RecordedRequest> matching;
    // requests() returns a copy taken under the lock, so matching runs without blocking the
    // server.
    for (const RecordedRequest &request : requests())
        if (std::regex_match(request.path, pattern))
            matching.push_back(request);
    return matching;
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// The void pointers keep httplib types out of the header. The casts hold only because the
// constructor's lambda passes exactly these two types.
void FakeHttpServer::dispatch(const void *rawRequest, void *rawResponse)
{
    const auto &request = *static_cast<const httplib::Request *>(rawRequest);
    auto &response = *static_cast<httplib::Response *>(rawResponse);
    const RecordedRequest recorded = record(request);

    Handler handler;
    {
        // The request is recorded before it is answered, so a test can see it while the answer is
        // still delayed. The handler is copied out because m_mutex is not recursive: calling it
        // under the lock would deadlock if it used on() or requests().
        std::lock_guard lock(m_mutex);
        m_requests.push_back(recorded);
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
            if (it->method == recorded.method && std::regex_match(recorded.path, it->path)) {
                handler = it->handler;
                break;
            }
    }
    const FakeResponse answer =
        handler ? handler(recorded) : FakeResponse::json(R"({"message":"Not Found"})", 404);
    if (answer.delay.count() > 0)
        std::this_thread::sleep_for(answer.delay);

    response.status = answer.status;
    for (const auto &[name, value] : answer.headers)
        response.set_header(name, value);
    // Chunks take precedence and leave body unused; next comes an announced length greater than
    // the body; anything else is sent whole.
    if (!answer.chunks.empty()) {
        auto chunks = std::make_shared<std::vector<std::string>>(answer.chunks);
        const auto pause = answer.chunkDelay;
        // The provider is called after dispatch() has returned and its answer is gone, so it owns
        // the pieces through a shared pointer and keeps its own position.
        response.set_chunked_content_provider(
            answer.contentType,
            [chunks, pause, index = size_t(0)](size_t, httplib::DataSink &sink) mutable {
                // The first piece goes out at once. A pause precedes each later call, including
                // the one that ends the stream: three pieces 10 ms apart take about 30 ms.
                if (index > 0 && pause.count() > 0)
                    std::this_thread::sleep_for(pause);
                if (index < chunks->size()) {
                    const std::string &chunk = (*chunks)[index++];
                    return sink.write(chunk.data(), chunk.size());
                }
                sink.done();
                return true;
            });
    } else if (answer.announcedLength > answer.body.size()) {
        // With a 10-byte body and 100 announced, the first call sends 10 bytes and the next, at
        // offset 10, returns false, which drops the connection 90 bytes short.
        auto body = std::make_shared<std::string>(answer.body);
        response.set_content_provider(
            answer.announcedLength, answer.contentType,
            [body](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset < body->size())
                    return sink.write(body->data() + offset, body->size() - offset);
                return false; // cut the connection short of the announced length
            });
    } else {
        response.set_content(answer.body, answer.contentType);
    }
}

} // namespace quillbay::test
