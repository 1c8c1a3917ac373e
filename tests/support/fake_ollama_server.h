#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "loopback_serving.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quillbay::test {

// A loopback Ollama peer for tests: answers each path with a canned reply, sent in pieces
// cut at given byte positions, and records every request it receives.
class FakeOllamaServer
{
public:
    struct Reply
    {
        Reply(int status = 200, QByteArray body = {}, std::vector<qsizetype> cuts = {},
              bool streamed = false, int delayMs = 0, qsizetype holdAt = -1)
            : status(status)
            , body(std::move(body))
            , cuts(std::move(cuts))
            , streamed(streamed)
            , delayMs(delayMs)
            , holdAt(holdAt)
        {}

        int status = 200;
        QByteArray body;
        // Byte positions at which the body is cut into separately sent pieces; with any
        // cut the answer is streamed (chunked) with a short pause between pieces.
        std::vector<qsizetype> cuts;
        bool streamed = false;
        int delayMs = 0;       // before the answer starts
        qsizetype holdAt = -1; // stop after this many bytes until release()
    };

    struct Request
    {
        QString method;
        QString path;
        QByteArray contentType;
        QByteArray body;
    };

    // Answers like a server with the models "codellama:7b" and "llama3:8b".
    FakeOllamaServer();
    ~FakeOllamaServer();
    FakeOllamaServer(const FakeOllamaServer &) = delete;
    FakeOllamaServer &operator=(const FakeOllamaServer &) = delete;

    QString url() const;
    void setReply(const QString &path, Reply reply);
    // Lets held answers go on.
    void release();

    QList<Request> requests() const;
    QList<Request> requestsTo(const QString &path) const;

    // An NDJSON chat answer delivering the pieces, ending with a "done" line.
    static QByteArray chatAnswer(const QStringList &pieces);

private:
    void handle(const httplib::Request &request, httplib::Response &response);

    httplib::Server m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_stopping = false;
    std::map<QString, Reply> m_replies;
    QList<Request> m_requests;
    demo::LoopbackServing m_serving{m_server}; // last: stops before what the handler uses goes
};

} // namespace quillbay::test
