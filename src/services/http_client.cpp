#include "services/http_client.h"

#include "models/json_util.h"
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

namespace quillbay {

namespace {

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

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, std::chrono::milliseconds timeLimit)
{
    return send(QByteArrayLiteral("GET"), std::move(url), {}, timeLimit);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body,
                                           std::chrono::milliseconds timeLimit)
{
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(body), timeLimit);
}

QNetworkReply *HttpClient::open(const QByteArray &method, const QUrl &url, const QByteArray &body)
{
    QNetworkRequest request(url);
    for (const auto &header : m_headers)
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
                                           std::chrono::milliseconds timeLimit)
{
    if (m_closed)
        throw ServiceError(QStringLiteral("HTTP-Client ist geschlossen"));
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(open(method, url, body));
    bool timedOut = false;
    QTimer timer;
    if (timeLimit > noLimit) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
            timedOut = true;
            reply->abort();
        });
        timer.start(timeLimit);
    }
    if (!reply->isFinished())
        co_await reply.get();
    timer.stop();
    if (timedOut)
        throw ServiceError(timeLimitText(url, timeLimit));
    throwIfTransportFailure(*reply);

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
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

QString statusDetail(const HttpResponse &response)
{
    const QString status = QString::number(response.status);
    QString reason = hostErrorReason(response.body);
    // GitLab leads its messages with the status ("404 Project Not Found").
    if (reason.startsWith(status + QLatin1Char(' ')))
        reason = reason.mid(status.size() + 1);
    const bool quotaGone = (response.status == 403 || response.status == 429) &&
                           (response.header("x-ratelimit-remaining") == "0" ||
                            response.header("ratelimit-remaining") == "0");
    if (quotaGone && !reason.contains(QStringLiteral("rate limit"), Qt::CaseInsensitive))
        return status + QStringLiteral(" – API rate limit exceeded") +
               (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    return reason.isEmpty() ? status : status + QStringLiteral(" – ") + reason;
}

nlohmann::ordered_json jsonBody(const HttpResponse &response, const QString &peer)
{
    auto parsed = json::parse(response.body);
    if (!parsed)
        throw ServiceError(QStringLiteral("Ungültige Antwort von %1 (%2): kein JSON")
                               .arg(peer)
                               .arg(response.status));
    return std::move(*parsed);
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
