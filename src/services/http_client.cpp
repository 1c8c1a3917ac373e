#include "services/http_client.h"

#include "models/service_error.h"
#include "services/host_error_reason.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QTextCodec>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

namespace quillbay {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds defaultRequestTimeLimit = 30s;
std::chrono::milliseconds shortenedRequestTimeLimit{0};

QString clockText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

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

} // namespace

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

std::chrono::milliseconds HttpClient::requestTimeLimit()
{
    return shortenedRequestTimeLimit > 0ms ? shortenedRequestTimeLimit : defaultRequestTimeLimit;
}

void HttpClient::setRequestTimeLimit(std::chrono::milliseconds limit)
{
    shortenedRequestTimeLimit = limit;
}

QCoro::Task<HttpResponse>
HttpClient::get(QUrl url, std::optional<std::chrono::milliseconds> timeLimit, Headers extra)
{
    return send(QByteArrayLiteral("GET"), std::move(url), {},
                timeLimit.value_or(requestTimeLimit()), std::move(extra));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body,
                                           std::optional<std::chrono::milliseconds> timeLimit)
{
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(body),
                timeLimit.value_or(requestTimeLimit()));
}

QNetworkReply *HttpClient::open(const QByteArray &method, const QUrl &url, const QByteArray &body,
                                const Headers &extra)
{
    QNetworkRequest request(url);
    for (const auto &header : m_headers)
        request.setRawHeader(header.first, header.second);
    for (const auto &header : extra)
        request.setRawHeader(header.first, header.second);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    if (method == "GET")
        return m_manager->get(request);
    if (method == "POST" && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/json");
    return m_manager->sendCustomRequest(request, method, body);
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, QByteArray body,
                                           std::chrono::milliseconds timeLimit, Headers extra)
{
    if (m_closed)
        throw ServiceError(QStringLiteral("HTTP-Client ist geschlossen"));
    if (m_pausedUntil && QDateTime::currentDateTimeUtc() < *m_pausedUntil)
        throw ServiceError(QStringLiteral("API rate limit: no requests to %1 until %2")
                               .arg(hostOf(url), clockText(*m_pausedUntil)));
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(open(method, url, body, extra));
    bool timedOut = false;
    bool tooLarge = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    timer.start(timeLimit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, &reply](qint64 received, qint64 total) {
                         if (received > maxBodyBytes || total > maxBodyBytes) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    if (!reply->isFinished())
        co_await reply.get();
    timer.stop();
    if (timedOut)
        throw ServiceError(timeLimitText(url, timeLimit));
    if (tooLarge)
        throw ServiceError(QStringLiteral("Antwort von %1 ist zu groß (über %2 MB)")
                               .arg(hostOf(url))
                               .arg(maxBodyBytes / (1024 * 1024)));
    throwIfTransportFailure(*reply);

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    // Room for the decoder to read past the end, so that it reads the body in place.
    response.body.reserve(response.body.size() + hostjson::padding);
    response.headers = reply->rawHeaderPairs();
    response.resumesAt = rateLimitResumeTime(response);
    if (response.resumesAt)
        m_pausedUntil = response.resumesAt;
    co_return response;
}

void HttpClient::close()
{
    m_closed = true;
    const auto replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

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

std::optional<QDateTime> rateLimitResumeTime(const HttpResponse &response)
{
    if (response.status != 403 && response.status != 429)
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<QDateTime> resume;
    const QByteArray retryAfter = response.header("retry-after").trimmed();
    bool isNumber = false;
    const qint64 seconds = retryAfter.toLongLong(&isNumber);
    if (isNumber && seconds >= 0) {
        resume = now.addSecs(std::min<qint64>(seconds, HttpClient::maxRateLimitPause.count()));
    } else if (!retryAfter.isEmpty()) {
        const QDateTime date =
            QDateTime::fromString(QString::fromLatin1(retryAfter), Qt::RFC2822Date);
        if (date.isValid())
            resume = date;
    } else if (response.header("x-ratelimit-remaining") == "0" ||
               response.header("ratelimit-remaining") == "0") {
        QByteArray reset = response.header("x-ratelimit-reset");
        if (reset.isEmpty())
            reset = response.header("ratelimit-reset");
        const qint64 epoch = reset.trimmed().toLongLong(&isNumber);
        if (isNumber)
            resume = QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC);
    }
    if (!resume || *resume <= now)
        return std::nullopt;
    return std::min(*resume, now.addSecs(HttpClient::maxRateLimitPause.count()));
}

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
    text.replace('\n', QByteArray()).replace('\r', QByteArray());
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = codec->toUnicode(bytes.constData(), int(bytes.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodePath(const QString &path, const QByteArray &separator)
{
    QByteArray encoded;
    const auto segments = QStringView(path).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView segment = segments[i];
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
