#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "models/host_json.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillbay {

// What a host answered. A status is always present: transport failures are thrown.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // When a rate-limited host accepts requests again (Retry-After, rate-limit reset).
    std::optional<QDateTime> resumesAt;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// One persistent HTTP client for one account or peer. Every request carries the given
// headers, follows redirects only within the same origin (so credentials never reach
// another host) and reports transport failures as ServiceError with fixed texts that
// name their kind: "Failed host lookup", "Connection refused", "timed out", "Network
// error". An HTTP error status is an answer, not a failure: callers decide by status.
// Every request has a total time limit and a body size cap; after a rate-limit answer
// that says when to come back, requests fail without reaching the host until then.
class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Well above the largest real answer (a 3,000-file page is about 8 MB).
    static constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
    // A host asking for a longer pause is asked again after this long.
    static constexpr std::chrono::seconds maxRateLimitPause{3600};

    // The time limit of a request that names none (30 s); tests and benchmarks shorten
    // it, a limit of zero restores the default.
    static std::chrono::milliseconds requestTimeLimit();
    static void setRequestTimeLimit(std::chrono::milliseconds limit);
    // A page of a large diff's file list takes longer.
    static std::chrono::milliseconds fileListTimeLimit() { return 4 * requestTimeLimit(); }

    explicit HttpClient(Headers headers = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // timeLimit bounds the whole exchange (not only inactivity); without one the
    // request gets requestTimeLimit().
    QCoro::Task<HttpResponse> get(QUrl url,
                                  std::optional<std::chrono::milliseconds> timeLimit = {});
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body,
                                   std::optional<std::chrono::milliseconds> timeLimit = {});

    // Starts a request whose body the caller reads as it arrives (streams). The reply
    // belongs to the caller; check it with throwIfTransportFailure when it ends.
    QNetworkReply *open(const QByteArray &method, const QUrl &url, const QByteArray &body = {});

    // Aborts what is in flight; afterwards every request fails.
    void close();
    bool isClosed() const { return m_closed; }

private:
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body,
                                   std::chrono::milliseconds timeLimit);

    Headers m_headers;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_closed = false;
    std::optional<QDateTime> m_pausedUntil;
};

// Throws the fixed-text ServiceError for a reply that ended without a usable answer
// (no status, connection lost mid-body, cancelled); returns for an answer.
void throwIfTransportFailure(const QNetworkReply &reply);
// The text of a request stopped by a total time limit.
QString timeLimitText(const QUrl &url, std::chrono::milliseconds limit);
// When a 403/429 answer lets the client come back (Retry-After in seconds or as a date,
// else an exhausted quota's reset time), at most maxRateLimitPause from now.
std::optional<QDateTime> rateLimitResumeTime(const HttpResponse &response);

// The status in decimal and, after " – ", the host's reason for it ("422 – Validation
// Failed: …"); a 403/429 with a remaining quota of 0 reads "403 – API rate limit exceeded".
// " – paused until HH:mm:ss" follows when the host said when to come back.
QString statusDetail(const HttpResponse &response);

// Throws ServiceError "Ungültige Antwort von {peer} ({status}): kein JSON".
[[noreturn]] void throwNotJson(const HttpResponse &response, const QString &peer);

// decode(document) over the body read as JSON; its result. Throws the error of
// throwNotJson when the body is none (an HTML error page, a truncated body, nesting
// deeper than the app accepts), also when that shows only while decode reads it.
template<typename Decode>
auto decodeJsonBody(const HttpResponse &response, const QString &peer, Decode decode,
                    hostjson::Document::Check check = hostjson::Document::Check::whole)
{
    try {
        hostjson::Document document(response.body, check);
        return decode(document);
    } catch (const hostjson::NotJson &) {
        throwNotJson(response, peer);
    }
}

// Base64 that must be clean apart from line breaks; nullopt on any other fault.
std::optional<QByteArray> decodeBase64Strict(QByteArray text);
// UTF-8 that must be valid throughout (a byte-order mark is kept as U+FEFF).
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

// A "/"-separated path from outside, percent-encoded segment by segment and joined by
// separator ("/" keeps the slashes, "%2F" makes the whole path one segment). nullopt when
// a segment is "." or "..": such a segment could move the request to another path, and
// encoding it does not help (URLs treat "%2E" as "."). git never stores such paths.
std::optional<QByteArray> encodePath(const QString &path, const QByteArray &separator = "/");

// base (trailing slashes ignored) + an already encoded path + query parameters, each
// value percent-encoded. Throws ServiceError when the result is no valid http(s) URL.
QUrl buildUrl(const QString &base, const QByteArray &encodedPath,
              const QList<QPair<QString, QString>> &query = {});

} // namespace quillbay
