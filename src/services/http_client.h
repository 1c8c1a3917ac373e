#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "models/host_json.h"
#include "models/rate_quota.h"
#include "services/conditional_cache.h"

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
    // When a rate-limited host accepts requests again (Retry-After, rate-limit reset), as
    // the local time to show and as the pause from the moment the answer came.
    std::optional<QDateTime> resumesAt;
    std::optional<std::chrono::milliseconds> pause;
    // The host answered 304: body and status are the kept answer of the same request.
    bool notModified = false;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// One persistent HTTP client for one account or peer. Every request carries the given
// headers, follows redirects only within the same origin (so credentials never reach
// another host) and reports transport failures as ServiceError with fixed texts that
// name their kind: "Failed host lookup", "Connection refused", "timed out", "Network
// error". An HTTP error status is an answer, not a failure: callers decide by status.
// Every request has time limits and a body size cap; after a rate-limit answer that says
// when to come back, requests fail without reaching the host until then.
class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Well above the largest real answer (a 3,000-file page is about 8 MB).
    static constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
    // An error answer (status 400 and above) is read as far as a short reason needs; a
    // longer one arrives with its status and headers but without its body.
    static constexpr qint64 maxErrorBodyBytes = 64 * 1024;
    // A host asking for a longer pause is asked again after this long.
    static constexpr std::chrono::seconds maxRateLimitPause{3600};

    // The time limits of a request. A host under load may take its own request time-out
    // (GitLab: 60 s) before it answers, so the wait for the answer to begin is longer
    // than that; a body that stops arriving ends sooner; the ceiling bounds the whole
    // exchange, however slowly the bytes trickle.
    struct TimeLimits
    {
        std::chrono::milliseconds answerStart;
        std::chrono::milliseconds stall;
        std::chrono::milliseconds ceiling;
        // The ceiling of a page of a large diff's file list.
        std::chrono::milliseconds fileListCeiling;
    };
    static TimeLimits timeLimits();
    // Tests and benchmarks scale every limit by factor (0.01 turns 90 s into 900 ms); a
    // factor of zero or one restores the real figures.
    static void setTimeScale(double factor);
    static std::chrono::milliseconds fileListTimeLimit() { return timeLimits().fileListCeiling; }

    // The wall clock, read only to show when a rate-limit pause ends; pauses themselves
    // run on a monotonic clock. Tests set it back or forth; nullptr restores the real one.
    using WallClock = QDateTime (*)();
    static void setWallClock(WallClock clock);
    static QDateTime wallClockNow();

    explicit HttpClient(Headers headers = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // timeLimit replaces the ceiling of the whole exchange (a short one for reads that
    // only enrich a view); the limits on the answer's start and on stalls always apply.
    // extra headers replace the client's of that name.
    QCoro::Task<HttpResponse> get(QUrl url, std::optional<std::chrono::milliseconds> timeLimit = {},
                                  Headers extra = {});
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body,
                                   std::optional<std::chrono::milliseconds> timeLimit = {});

    // Starts a request whose body the caller reads as it arrives (streams). The reply
    // belongs to the caller; check it with throwIfTransportFailure when it ends.
    QNetworkReply *open(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                        const Headers &extra = {});

    // From now on a GET the host answers with an ETag is asked again with If-None-Match,
    // and a 304 hands back the kept answer; at most maxEntries answers, maxBytes in all.
    void enableConditionalGets(qsizetype maxEntries, qint64 maxBytes);
    // The quotas the host's rate-limit headers reported, by resource, as of the last
    // answer that carried each.
    const QHash<QString, RateQuota> &quotas() const { return m_quotas; }

    // Posts a write that creates content. Writes to one origin (across clients) go out
    // one at a time, at least writeSpacing apart, as hosts ask of content creation.
    QCoro::Task<HttpResponse> postWrite(QUrl url, QByteArray body);
    static constexpr std::chrono::milliseconds writeSpacing{1000};

    // Aborts what is in flight; afterwards every request fails.
    void close();
    bool isClosed() const { return m_closed; }

private:
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body,
                                   std::chrono::milliseconds timeLimit, Headers extra = {});
    QNetworkAccessManager &manager();

    // A 304 becomes the kept answer; a new answer with an ETag is kept.
    void reuseOrKeep(HttpResponse &response, const QByteArray &key,
                     const std::optional<ConditionalCache::Entry> &kept);

    Headers m_headers;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_closed = false;
    // Set by a rate-limit answer; measured on a monotonic clock.
    std::optional<QDeadlineTimer> m_resume;
    QDateTime m_resumeShown;
    std::optional<ConditionalCache> m_conditional;
    QHash<QString, RateQuota> m_quotas;
};

// Throws the fixed-text ServiceError for a reply that ended without a usable answer
// (no status, connection lost mid-body, cancelled); returns for an answer.
void throwIfTransportFailure(const QNetworkReply &reply);
// The text of a request stopped by a total time limit.
QString timeLimitText(const QUrl &url, std::chrono::milliseconds limit);
// How long a 403/429 answer received at now asks the client to stay away (Retry-After in
// seconds or as a date, else an exhausted quota's reset time), at most maxRateLimitPause.
std::optional<std::chrono::milliseconds> rateLimitPause(const HttpResponse &response,
                                                        const QDateTime &now);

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
