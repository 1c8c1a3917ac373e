/*
 * Runs HTTP requests as coroutines over Qt's network manager: failing to get a complete answer
 * becomes a ServiceError, while an HTTP error status goes back to the caller. get, post and
 * postWrite lead into send, which refuses work while the client is closed or paused, guards the
 * transfer with two timers and a size cap, and then reads cache tag, quota and pause from the
 * answer's headers. A pause found in one answer holds back the client's later requests. Time scale
 * and wall clock are shared by the whole process. The free functions at the end word errors and
 * decode or build data strictly.
 */
#include "services/http_client.h"

#include "models/service_error.h"
#include "services/host_error_reason.h"
#include "services/write_pacer.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QTextCodec>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <utility>

namespace quillbay {

namespace {

using namespace std::chrono_literals;

// In the order of TimeLimits as timeLimits() reads them: answerStart, stall, ceiling,
// fileListCeiling. They pass through scaled() before use.
constexpr HttpClient::TimeLimits realTimeLimits{90s, 30s, 5min, 10min};
double timeScale = 1.0;

QDateTime realWallClock()
{
    return QDateTime::currentDateTimeUtc();
}
HttpClient::WallClock wallClock = realWallClock;

// Shrinks or stretches a limit by the process-wide factor and cuts to whole milliseconds: with a
// factor of 0.01, the 30 s stall limit becomes 300 ms.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(qint64(double(limit.count()) * timeScale));
}

QString secondsText(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0);
}

// What Qt may hold of an answer that is not yet read.
constexpr qint64 readBufferBytes = 1024 * 1024;

// Why a request was ended before its answer was complete.
enum class Stopped { no, answerStart, stall, ceiling, tooLarge, errorCut };

// Without a status yet the attribute is invalid and converts to 0, so such a reply does not count
// as an error.
bool isErrorAnswer(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
}

QString clockText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// QUrl::port() gives -1 when the address names no port, so "localhost" stays as it is and an
// explicit port yields "localhost:8080".
QString hostOf(const QUrl &url)
{
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // 1-199: connection and proxy errors; ProtocolFailure: a broken answer. Everything
    // else (content and server errors) comes with a status the caller judges.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

QString transportFailureText(QNetworkReply::NetworkError error, const QUrl &url)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Failed host lookup: '%1'").arg(url.host());
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused: %1").arg(hostOf(url));
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Connection timed out: %1").arg(hostOf(url));
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Weiterleitung zu einem anderen Host abgelehnt (%1)")
            .arg(hostOf(url));
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Network error: request cancelled (%1)").arg(hostOf(url));
    default:
        break;
    }
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return QStringLiteral("Network error: %1 (%2)")
        .arg(QLatin1String(name ? name : "UnknownNetworkError"), hostOf(url));
}

// Key for pacing writes: scheme and port are part of it, so two servers on one host take separate
// turns.
QString originOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + hostOf(url);
}

// The quota an answer's rate-limit headers describe; nullopt without them.
std::optional<RateQuota> quotaOf(const HttpResponse &response)
{
    // All three numbers must parse. A missing header reads as an empty text, which fails
    // toLongLong, so a partial set of headers gives no quota instead of one with zeros.
    bool limitOk = false;
    bool remainingOk = false;
    bool resetOk = false;
    RateQuota quota;
    quota.limit = response.header("x-ratelimit-limit").trimmed().toLongLong(&limitOk);
    quota.remaining = response.header("x-ratelimit-remaining").trimmed().toLongLong(&remainingOk);
    const qint64 reset = response.header("x-ratelimit-reset").trimmed().toLongLong(&resetOk);
    if (!limitOk || !remainingOk || !resetOk || quota.limit < 0 || quota.remaining < 0)
        return std::nullopt;
    quota.resetsAt = QDateTime::fromSecsSinceEpoch(reset, Qt::UTC);
    quota.resource = QString::fromLatin1(response.header("x-ratelimit-resource").trimmed());
    if (quota.resource.isEmpty())
        quota.resource = QStringLiteral("core");
    return quota;
}

// GitHub's secondary limits answer 403/429 with this in the message and, at times,
// without Retry-After; GitHub asks to wait at least a minute then.
bool isSecondaryRateLimit(const HttpResponse &response)
{
    return (response.status == 403 || response.status == 429) &&
           response.body.contains("secondary rate limit");
}

constexpr std::chrono::seconds secondaryLimitPause{60};

} // namespace

// The first match wins. A missing header and one with an empty value both come back empty, so
// callers cannot tell them apart.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    return {};
}

HttpClient::HttpClient(Headers headers)
    : m_headers(std::move(headers))
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

HttpClient::~HttpClient() = default;

HttpClient::TimeLimits HttpClient::timeLimits()
{
    return {scaled(realTimeLimits.answerStart), scaled(realTimeLimits.stall),
            scaled(realTimeLimits.ceiling), scaled(realTimeLimits.fileListCeiling)};
}

// A factor of zero or less restores normal speed, so no limit can turn negative or collapse to
// zero through it.
void HttpClient::setTimeScale(double factor)
{
    timeScale = factor > 0 ? factor : 1.0;
}

// Affects the resume times computed and shown, not the wait itself: send measures a running pause
// with a QDeadlineTimer. An empty clock restores the real one.
void HttpClient::setWallClock(WallClock clock)
{
    wallClock = clock ? clock : realWallClock;
}

QDateTime HttpClient::wallClockNow()
{
    return wallClock();
}

// A limit given by the caller is used as it is; the time scale reaches the default ceiling alone.
QCoro::Task<HttpResponse>
HttpClient::get(QUrl url, std::optional<std::chrono::milliseconds> timeLimit, Headers extra)
{
    return send(QByteArrayLiteral("GET"), std::move(url), {},
                timeLimit.value_or(timeLimits().ceiling), std::move(extra));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body,
                                           std::optional<std::chrono::milliseconds> timeLimit)
{
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(body),
                timeLimit.value_or(timeLimits().ceiling));
}

// Waits for the origin's turn before sending. The turn is a local of this coroutine, so it lives
// until send has finished, not just until the request is on its way.
QCoro::Task<HttpResponse> HttpClient::postWrite(QUrl url, QByteArray body)
{
    const WritePacer::Turn turn = co_await WritePacer::take(originOf(url), scaled(writeSpacing));
    co_return co_await send(QByteArrayLiteral("POST"), std::move(url), std::move(body),
                            timeLimits().ceiling);
}

// Until this is called, send makes plain GETs and keeps no bodies. Calling it again starts over
// with an empty cache.
void HttpClient::enableConditionalGets(qsizetype maxEntries, qint64 maxBytes)
{
    m_conditional.emplace(maxEntries, maxBytes);
}

QNetworkReply *HttpClient::open(const QByteArray &method, const QUrl &url, const QByteArray &body,
                                const Headers &extra)
{
    QNetworkRequest request(url);
    for (const auto &header : m_headers)
        request.setRawHeader(header.first, header.second);
    // Set after the client's own headers because setRawHeader replaces a header of the same name:
    // extra wins over m_headers.
    for (const auto &header : extra)
        request.setRawHeader(header.first, header.second);
    // The client's headers travel along with a redirect, so one is followed within the same
    // scheme, host and port; any other ends as InsecureRedirectError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    if (method == "GET")
        return m_manager->get(request);
    if (method == "POST" && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/json");
    return m_manager->sendCustomRequest(request, method, body);
}

// Parameters are taken by value because the coroutine still needs them after it suspends, when the
// caller's arguments may be gone.
QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, QByteArray body,
                                           std::chrono::milliseconds timeLimit, Headers extra)
{
    if (m_closed)
        throw ServiceError(QStringLiteral("HTTP-Client ist geschlossen"));
    // Refuses at once instead of waiting out the pause. The deadline decides, m_resumeShown is for
    // the message; an expired deadline is dropped below so that requests flow again.
    if (m_resume && !m_resume->hasExpired())
        throw ServiceError(QStringLiteral("API rate limit: no requests to %1 until %2")
                               .arg(hostOf(url), clockText(m_resumeShown)));
    m_resume.reset();
    QByteArray conditionalKey;
    std::optional<ConditionalCache::Entry> kept;
    if (m_conditional && method == "GET") {
        // The key is built before If-None-Match joins extra; otherwise the stored ETag would
        // become part of the key and the next lookup would miss.
        conditionalKey = ConditionalCache::keyOf(url.toEncoded(), extra);
        // A copy held in this frame, so a 304 can still be answered if the cache drops the entry
        // while the request is running.
        kept = m_conditional->find(conditionalKey);
        if (kept)
            extra.append({QByteArrayLiteral("If-None-Match"), kept->etag});
    }
    // Deleted through the event loop, not directly: this coroutine may be resumed from within one
    // of the reply's own signals.
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(open(method, url, body, extra));
    const TimeLimits limits = timeLimits();
    Stopped stopped = Stopped::no;
    // The reason must be set before abort(), which emits finished right away and can resume the
    // coroutine inside that call; the switch below would otherwise still see Stopped::no.
    const auto stop = [&stopped, &reply](Stopped why) {
        stopped = why;
        reply->abort();
    };
    // Until the answer begins this timer waits for it; afterwards it watches for stalls,
    // re-armed from the last activity when it fires rather than on every piece of data.
    bool answering = false;
    QElapsedTimer sinceActivity;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, reply.get(), [&] {
        if (!answering) {
            stop(Stopped::answerStart);
            return;
        }
        // Example with a 30 s stall limit: if the last data came 10 s after arming, the timer
        // fires at 30 s, finds 20 s of quiet and waits 10 s more.
        const auto quietFor = std::chrono::milliseconds(sinceActivity.elapsed());
        if (quietFor < limits.stall)
            quiet.start(limits.stall - quietFor);
        else
            stop(Stopped::stall);
    });
    QTimer ceiling;
    ceiling.setSingleShot(true);
    // Qt's default coarse timers may be off by 5 percent, which is 15 s on a limit of five
    // minutes.
    ceiling.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ceiling, &QTimer::timeout, reply.get(), [&] { stop(Stopped::ceiling); });
    // The first sign of an answer switches the quiet timer from the answer-start limit to the
    // stall limit; later ones just move the time of last activity.
    const auto activity = [&] {
        sinceActivity.start();
        if (!std::exchange(answering, true))
            quiet.start(limits.stall);
    };
    // The body is taken as it arrives from a bounded buffer: a compressed answer can
    // inflate far beyond the cap within one network piece if Qt buffers it unread.
    QByteArray answer;
    // Qt stops reading from the network once this much lies unread, so readyRead has to drain the
    // buffer for the transfer to go on.
    reply->setReadBufferSize(readBufferBytes);
    // Straight into the answer, with room for the decoder's padding: a temporary per piece
    // and a buffer regrown to the exact size would each copy the body once more.
    const auto takeAvailable = [&] {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        const qsizetype used = answer.size();
        const qsizetype needed = used + qsizetype(available) + hostjson::padding;
        // Doubling keeps the number of reallocations low: a full 4 MB buffer that needs a little
        // more grows to 8 MB, not by each piece.
        if (answer.capacity() < needed)
            answer.reserve(std::max<qsizetype>(needed, 2 * qsizetype(answer.capacity())));
        answer.resize(used + qsizetype(available));
        const qint64 read = reply->read(answer.data() + used, available);
        // read() returns -1 on failure; counting that as 0 cuts the array back to what was really
        // received.
        answer.resize(used + qsizetype(std::max<qint64>(read, 0)));
    };
    // Read from the headers once per set of headers, not for every piece of the body.
    std::optional<bool> errorAnswer;
    // True once the transfer has been stopped. Either number can exceed the cap: total lets a
    // declared size end the transfer before the body is loaded, and an unknown total of -1 passes.
    // An oversized error answer ends as errorCut, which still delivers its status, any other as
    // tooLarge, which throws.
    const auto stopIfOverCap = [&](qint64 received, qint64 total) {
        if (!errorAnswer)
            errorAnswer = isErrorAnswer(*reply);
        const bool error = *errorAnswer;
        const qint64 cap = error ? maxErrorBodyBytes : maxBodyBytes;
        if (received <= cap && total <= cap)
            return false;
        stop(error ? Stopped::errorCut : Stopped::tooLarge);
        return true;
    };
    // New headers can carry a new status, for instance after a redirect, so the remembered error
    // verdict and with it the cap must be determined again.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        errorAnswer.reset();
        activity();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        takeAvailable();
        // Measures the bytes taken so far, which for a compressed answer are the inflated ones; 0
        // stands in for the total, which this signal does not tell.
        if (!stopIfOverCap(answer.size(), 0))
            activity();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64 total) {
                         if (!stopIfOverCap(received, total))
                             activity();
                     });
    // With a time limit shorter than the answer-start limit both timers run for the same span, and
    // whichever fires first leads to the same message below.
    quiet.start(std::min(limits.answerStart, timeLimit));
    ceiling.start(timeLimit);
    // A reply that is already finished will not emit finished again, so it is not awaited.
    if (!reply->isFinished())
        co_await reply.get();
    // A progress report may still be queued; the handlers above read this frame.
    QObject::disconnect(reply.get(), nullptr, reply.get(), nullptr);
    quiet.stop();
    ceiling.stop();
    // Every case that throws discards the partial body, so a caller does not mistake a truncated
    // answer for a whole one.
    switch (stopped) {
    case Stopped::no:
    case Stopped::errorCut:
        break;
    case Stopped::answerStart:
        throw ServiceError(
            limits.answerStart >= timeLimit
                ? timeLimitText(url, timeLimit)
                : QStringLiteral("TimeoutException: Request timed out: no answer within %1 s (%2)")
                      .arg(secondsText(limits.answerStart), hostOf(url)));
    case Stopped::stall:
        throw ServiceError(
            QStringLiteral("TimeoutException: Request timed out: answer stalled for %1 s (%2)")
                .arg(secondsText(limits.stall), hostOf(url)));
    case Stopped::ceiling:
        throw ServiceError(timeLimitText(url, timeLimit));
    case Stopped::tooLarge:
        throw ServiceError(QStringLiteral("Antwort von %1 ist zu groß (über %2 MB)")
                               .arg(hostOf(url))
                               .arg(maxBodyBytes / (1024 * 1024)));
    }
    // abort() leaves OperationCanceledError on the reply, which counts as a transport error;
    // checking it after errorCut would throw away the status the caller needs.
    if (stopped != Stopped::errorCut)
        throwIfTransportFailure(*reply);

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (stopped != Stopped::errorCut) {
        // Picks up what arrived after the last readyRead. After errorCut this block is skipped:
        // the body stays empty and the status has to speak for itself.
        takeAvailable();
        // Give back what the doubling reserved beyond the padding: bodies are kept for
        // conditional requests. Shrinking reallocates in place.
        const qsizetype size = answer.size();
        // Growing by the padding first makes squeeze() keep exactly that much spare room; the
        // second resize restores the true length.
        answer.resize(size + hostjson::padding);
        answer.squeeze();
        answer.resize(size);
        response.body = std::move(answer);
    }
    // Room for the decoder to read past the end, so that it reads the body in place.
    response.body.reserve(response.body.size() + hostjson::padding);
    // Must come before the steps below: the cache reads "etag", and quota and pause read their
    // rate-limit headers from here.
    response.headers = reply->rawHeaderPairs();
    if (m_conditional && !conditionalKey.isEmpty())
        reuseOrKeep(response, conditionalKey, kept);
    // The newest answer replaces the earlier figures of the same resource; other resources keep
    // theirs.
    if (const std::optional<RateQuota> quota = quotaOf(response))
        m_quotas.insert(quota->resource, *quota);
    const QDateTime now = wallClockNow();
    response.pause = rateLimitPause(response, now);
    // The refused answer itself is still returned with its pause noted; the next send is what
    // throws. An answer without a pause leaves m_resume alone, so it cannot lift one set by a
    // parallel request.
    if (response.pause) {
        response.resumesAt = now.addMSecs(response.pause->count());
        m_resume = QDeadlineTimer(*response.pause);
        m_resumeShown = *response.resumesAt;
    }
    co_return response;
}

// On a 304 the caller gets the kept status and body, marked notModified, while the headers remain
// those of the new answer, so quota figures stay current. Any other result than a 200 with an ETag
// drops the entry, and the next GET goes out unconditionally.
void HttpClient::reuseOrKeep(HttpResponse &response, const QByteArray &key,
                             const std::optional<ConditionalCache::Entry> &kept)
{
    if (response.status == 304 && kept) {
        response.status = kept->status;
        response.body = kept->body;
        response.notModified = true;
        return;
    }
    const QByteArray etag = response.header("etag");
    if (response.status == 200 && !etag.isEmpty())
        m_conditional->store(key, {etag, response.status, response.body});
    else
        m_conditional->remove(key);
}

void HttpClient::close()
{
    // Set before aborting: abort() can resume a waiting coroutine at once, and a request it tries
    // next must already be refused.
    m_closed = true;
    const auto replies = m_manager->findChildren<QNetworkReply *>();
    // Each aborted request ends in its own send as a ServiceError saying it was cancelled. send
    // deletes replies later, so the pointers in this list outlive the loop.
    for (QNetworkReply *reply : replies)
        reply->abort();
}

// A 404 or 500 returns quietly because it has a status and no transport error. Without a status it
// throws in any case, as UnknownNetworkError if Qt reports no error.
void throwIfTransportFailure(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !isTransportError(reply.error()))
        return;
    const auto error = reply.error() == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError
                                                               : reply.error();
    throw ServiceError(transportFailureText(error, reply.url()));
}

QString timeLimitText(const QUrl &url, std::chrono::milliseconds limit)
{
    return QStringLiteral("TimeoutException: Request timed out after %1 s (%2)")
        .arg(double(limit.count()) / 1000.0)
        .arg(hostOf(url));
}

// How long to hold back requests after a 403 or 429. Retry-After comes first, then the
// secondary-limit text, then an exhausted quota with its reset time. At 12:00:00, "Retry-After:
// 30" gives 30000 ms. A time that is not in the future gives nullopt.
std::optional<std::chrono::milliseconds> rateLimitPause(const HttpResponse &response,
                                                        const QDateTime &now)
{
    if (response.status != 403 && response.status != 429)
        return std::nullopt;
    std::optional<QDateTime> resume;
    const QByteArray retryAfter = response.header("retry-after").trimmed();
    bool isNumber = false;
    const qint64 seconds = retryAfter.toLongLong(&isNumber);
    if (isNumber && seconds >= 0) {
        // Capped before it is added, so that a huge number cannot overflow the date; dates and
        // reset times meet the same cap further down.
        resume = now.addSecs(std::min<qint64>(seconds, HttpClient::maxRateLimitPause.count()));
    } else if (!retryAfter.isEmpty()) {
        const QDateTime date =
            QDateTime::fromString(QString::fromLatin1(retryAfter), Qt::RFC2822Date);
        if (date.isValid())
            resume = date;
    } else if (isSecondaryRateLimit(response)) {
        resume = now.addSecs(secondaryLimitPause.count());
    } else if (response.header("x-ratelimit-remaining") == "0" ||
               response.header("ratelimit-remaining") == "0") {
        QByteArray reset = response.header("x-ratelimit-reset");
        if (reset.isEmpty())
            reset = response.header("ratelimit-reset");
        // Read as seconds since 1970 in UTC, not as a span from now.
        const qint64 epoch = reset.trimmed().toLongLong(&isNumber);
        if (isNumber)
            resume = QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC);
    }
    if (!resume || *resume <= now)
        return std::nullopt;
    const qint64 pause = std::min<qint64>(
        now.msecsTo(*resume),
        std::chrono::duration_cast<std::chrono::milliseconds>(HttpClient::maxRateLimitPause)
            .count());
    return std::chrono::milliseconds(pause);
}

// Example: status 404 with the reason "404 Project Not Found" gives "404 – Project Not Found",
// since the repeated status and its space, four characters, are cut off.
QString statusDetail(const HttpResponse &response)
{
    const QString status = QString::number(response.status);
    QString reason = hostErrorReason(response.body);
    // GitLab leads its messages with the status ("404 Project Not Found").
    if (reason.startsWith(status + QLatin1Char(' ')))
        reason = reason.mid(status.size() + 1);
    const QString pause = response.resumesAt
                              ? QStringLiteral(" – paused until ") + clockText(*response.resumesAt)
                              : QString();
    const bool quotaGone = (response.status == 403 || response.status == 429) &&
                           (response.header("x-ratelimit-remaining") == "0" ||
                            response.header("ratelimit-remaining") == "0");
    // Names the exhausted quota unless the host's reason already mentions a rate limit, which
    // would say it twice.
    if (quotaGone && !reason.contains(QStringLiteral("rate limit"), Qt::CaseInsensitive))
        return status + QStringLiteral(" – API rate limit exceeded") +
               (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) + pause;
    return (reason.isEmpty() ? status : status + QStringLiteral(" – ") + reason) + pause;
}

void throwNotJson(const HttpResponse &response, const QString &peer)
{
    throw ServiceError(
        QStringLiteral("Ungültige Antwort von %1 (%2): kein JSON").arg(peer).arg(response.status));
}

std::optional<QByteArray> decodeBase64Strict(QByteArray text)
{
    // Base64 may come wrapped into lines, and the strict decoder would reject the breaks:
    // "SGVs\nbG8=" becomes "Hello". Any other foreign character, even a space, gives nullopt.
    text.replace('\n', QByteArray()).replace('\r', QByteArray());
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    // 106 is the IANA number of UTF-8.
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    // IgnoreHeader keeps a leading byte order mark as a character in the text instead of dropping
    // it.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = codec->toUnicode(bytes.constData(), int(bytes.size()), &state);
    // invalidChars counts broken sequences, remainingChars a sequence cut off at the end, such as
    // a lone 0xC3 as the last byte.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

// Encodes segment by segment, so the separator stays as given: "src/a b.txt" with "%2F" becomes
// "src%2Fa%20b.txt". Empty segments are kept, so "a//b" holds two separators.
std::optional<QByteArray> encodePath(const QString &path, const QByteArray &separator)
{
    QByteArray encoded;
    const auto segments = QStringView(path).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView segment = segments[i];
        // Dots are not percent-encoded, so these segments would reach the URL as they are and
        // could be resolved to a different path.
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
        if (i > 0)
            encoded += separator;
        encoded += QUrl::toPercentEncoding(segment.toString());
    }
    return encoded;
}

QUrl buildUrl(const QString &base, const QByteArray &encodedPath,
              const QList<QPair<QString, QString>> &query)
{
    QByteArray text = QUrl(base.trimmed()).toEncoded();
    while (text.endsWith('/'))
        text.chop(1);
    text += encodedPath;
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += i == 0 ? '?' : '&';
        // Encoding name and value keeps a "&" or "=" inside them from starting another parameter.
        text += QUrl::toPercentEncoding(query[i].first) + '=' +
                QUrl::toPercentEncoding(query[i].second);
    }
    QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ServiceError(QStringLiteral("Ungültige Adresse: %1").arg(base));
    return url;
}

} // namespace quillbay
