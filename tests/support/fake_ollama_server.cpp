/*
 * Plays a chat server with canned replies, looked up by path in handle(). A reply goes out whole,
 * or in pieces when it is streamed, cut or held. Delays and holds wait on m_wake under m_mutex,
 * which is let go during the wait so that other requests and the test can proceed. release() lets
 * held answers continue, and destruction makes them give up.
 */
#include "support/fake_ollama_server.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace quillbay::test {

namespace {

using Json = nlohmann::ordered_json;

QByteArray jsonBytes(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace

QByteArray FakeOllamaServer::chatAnswer(const QStringList &pieces)
{
    QByteArray body;
    for (const QString &piece : pieces) {
        Json line = {{"model", "codellama:7b"},
                     {"created_at", "2025-05-01T10:00:00.000000Z"},
                     {"message", {{"role", "assistant"}, {"content", piece.toStdString()}}},
                     {"done", false}};
        // Each piece becomes one JSON object on its own line, so a client can decode the stream
        // line by line.
        body += jsonBytes(line) + '\n';
    }
    // The closing line carries empty content, so joining the content of all lines gives back
    // exactly the pieces.
    Json last = {{"model", "codellama:7b"},
                 {"created_at", "2025-05-01T10:00:01.000000Z"},
                 {"message", {{"role", "assistant"}, {"content", ""}}},
                 {"done_reason", "stop"},
                 {"done", true},
                 {"total_duration", 4883583458LL},
                 {"eval_count", 282}};
    return body + jsonBytes(last) + '\n';
}

FakeOllamaServer::FakeOllamaServer()
{
    m_replies[QStringLiteral("/api/version")] = {200, R"({"version":"0.6.5"})"};
    m_replies[QStringLiteral("/api/tags")] = {
        200,
        jsonBytes(
            {{"models",
              {{{"name", "llama3:8b"}, {"model", "llama3:8b"}, {"size", 4661224676LL}},
               {{"name", "codellama:7b"}, {"model", "codellama:7b"}, {"size", 3825819519LL}}}}})};
    m_replies[QStringLiteral("/api/chat")] = {
        200,
        chatAnswer({QStringLiteral("`main.go` — ok 🟢\n"), QStringLiteral("VERDICT:APPROVE")})};

    // Handlers and the keep-alive limit are set before start(), so they apply from the first
    // connection.
    auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    // One request per connection: a kept-alive connection would hold up stop() for seconds.
    m_server.set_keep_alive_max_count(1);
    m_serving.start();
}

// This body runs before m_serving is destroyed, so waiting answers are woken before the server is
// stopped; otherwise a held one could block the shutdown. Setting the flag under the mutex keeps a
// waiter from missing the wake-up between its check and its sleep.
FakeOllamaServer::~FakeOllamaServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

QString FakeOllamaServer::url() const
{
    return QString::fromStdString(m_serving.base());
}

void FakeOllamaServer::setReply(const QString &path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

void FakeOllamaServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag stays set: once released, later answers with a hold point pass it without
        // waiting.
        m_released = true;
    }
    m_wake.notify_all();
}

QList<FakeOllamaServer::Request> FakeOllamaServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<FakeOllamaServer::Request> FakeOllamaServer::requestsTo(const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : requests())
        if (request.path == path)
            matching.append(request);
    return matching;
}

void FakeOllamaServer::handle(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromStdString(request.path);
    Reply reply;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the lookup, so requests to unknown paths show up in requests() as well.
        m_requests.append({QString::fromStdString(request.method), path,
                           QByteArray::fromStdString(request.get_header_value("Content-Type")),
                           QByteArray::fromStdString(request.body)});
        const auto it = m_replies.find(path);
        if (it == m_replies.end()) {
            response.status = 404;
            response.set_content(R"({"error":"not found"})", "application/json");
            return;
        }
        // A copy, because the wait below gives up the lock and setReply() may replace the entry
        // meanwhile.
        reply = it->second;
        // Only destruction cuts the delay short; release() wakes this wait too, but the predicate
        // sends it back to sleep for the remaining time.
        if (reply.delayMs > 0)
            m_wake.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                            [this] { return m_stopping; });
    }
    response.status = reply.status;
    if (!reply.streamed && reply.cuts.empty() && reply.holdAt < 0) {
        response.set_content(reply.body.toStdString(), "application/json");
        return;
    }

    // Streamed: the cut points plus the hold point define the pieces.
    std::vector<qsizetype> bounds = reply.cuts;
    if (reply.holdAt >= 0)
        bounds.push_back(reply.holdAt);
    // For a 10-byte body with cuts 7 and 3 and a hold at 5, the bounds become 3, 5, 7, 10, so the
    // pieces are 3, 2, 2 and 3 bytes long. The body size goes last so that the rest is sent after
    // the final cut.
    std::sort(bounds.begin(), bounds.end());
    bounds.push_back(qsizetype(reply.body.size()));
    response.set_chunked_content_provider(
        "application/x-ndjson", [this, reply, bounds, sent = qsizetype(0), next = size_t(0),
                                 held = false](size_t, httplib::DataSink &sink) mutable {
            if (next >= bounds.size()) {
                sink.done();
                return true;
            }
            // Each call sends at most one piece. The hold point is itself a bound, so sent lands
            // on it exactly, unless it lies beyond the body, where no hold happens. held keeps a
            // duplicate bound from waiting twice. A hold at the body's full size delays only the
            // end of the stream.
            if (sent == reply.holdAt && !held) {
                held = true;
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_released || m_stopping; });
                // Returning false abandons the answer, which frees the serving thread during
                // shutdown.
                if (m_stopping)
                    return false;
            } else if (sent > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            // Clamping keeps a cut past the end inside the body and a piece from having negative
            // length. A duplicate cut gives an empty piece, which is skipped because a zero-length
            // chunk marks the end of a chunked body.
            const qsizetype end =
                std::max(sent, std::min(bounds[next++], qsizetype(reply.body.size())));
            if (end > sent && !sink.write(reply.body.constData() + sent, size_t(end - sent)))
                return false;
            sent = end;
            return true;
        });
}

} // namespace quillbay::test
