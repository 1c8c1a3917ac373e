/*
 * Checks server addresses, builds requests, words transport failures and lets coroutines wait on a
 * QNetworkReply. endpoint() reports a bad address as an empty QUrl, and invalidAddressMessage()
 * gives the text for it with the credentials removed. The two waiting functions check the reply's
 * state first and then suspend on a local ReplyActivity, so a reply that has already finished is
 * not waited for.
 */
#include "services/ollama_http.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace quillbay::ollama_http {

QUrl endpoint(const QString &baseUrl, const char *path)
{
    // An address without a scheme fails here: in "localhost:11434" the part before the colon is
    // parsed as the scheme "localhost", which is neither http nor https.
    const QUrl url(baseUrl + QLatin1String(path), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return url;
}

QString displayAddress(const QString &baseUrl)
{
    static const QRegularExpression userInfo(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"));
    return QString(baseUrl).replace(userInfo, QStringLiteral("\\1"));
}

QString invalidAddressMessage(const QString &baseUrl)
{
    return QStringLiteral("Ungültige Server-Adresse: %1 (erwartet http:// oder https://)")
        .arg(displayAddress(baseUrl));
}

QNetworkRequest jsonRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString transportErrorMessage(QNetworkReply *reply, bool timedOut)
{
    // Has to come before the switch: a reply aborted by a timeout carries OperationCanceledError,
    // which would read as "Connection closed".
    if (timedOut)
        return QStringLiteral("Connection timed out");
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Failed host lookup: '%1'").arg(reply->url().host());
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Connection timed out");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection closed by the server");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Connection closed");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed");
    default:
        return QStringLiteral("Network error %1").arg(int(reply->error()));
    }
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), int(bytes.size()), &state);
    // invalidChars counts malformed sequences, remainingChars the bytes of a sequence cut off at
    // the end, such as E2 82 without its third byte.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

QCoro::Task<void> dataOrFinished(QNetworkReply *reply)
{
    // A finished reply does not emit its signals again, so waiting for them now could suspend for
    // good.
    if (reply->bytesAvailable() > 0 || reply->isFinished())
        co_return;
    ReplyActivity activity;
    QObject::connect(reply, &QNetworkReply::readyRead, &activity, &ReplyActivity::happened,
                     Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::finished, &activity, &ReplyActivity::happened,
                     Qt::QueuedConnection);
    co_await qCoro(&activity, &ReplyActivity::happened);
}

QCoro::Task<bool> finishedWithin(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // abort() makes the reply finish, which is what wakes the loop below.
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    if (limit.count() >= 0)
        timer.start(limit);
    while (!reply->isFinished()) {
        ReplyActivity activity;
        QObject::connect(reply, &QNetworkReply::finished, &activity, &ReplyActivity::happened,
                         Qt::QueuedConnection);
        co_await qCoro(&activity, &ReplyActivity::happened);
    }
    co_return !timedOut;
}

} // namespace quillbay::ollama_http
