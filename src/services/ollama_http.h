#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace quillbay::ollama_http {

// baseUrl + path when baseUrl is an http(s) address with a host; an invalid QUrl otherwise.
QUrl endpoint(const QString &baseUrl, const char *path);
// The address as it may be shown: without user name and password.
QString displayAddress(const QString &baseUrl);
QString invalidAddressMessage(const QString &baseUrl);

// A request with a JSON body; redirects only within the same origin.
QNetworkRequest jsonRequest(const QUrl &url);

// The HTTP status, or 0 when none arrived (a transport failure).
int statusOf(QNetworkReply *reply);
// A fixed text for a failure without status; Qt's own texts are translated.
QString transportErrorMessage(QNetworkReply *reply, bool timedOut);

// Strict UTF-8: nullopt on a malformed or incomplete sequence.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// Resumes once the reply has unread data or has finished (from the event loop, never
// inside the reply's own signal).
QCoro::Task<void> dataOrFinished(QNetworkReply *reply);
// Waits for the end of the reply, aborting it after limit (negative: no limit). False when
// the limit struck.
QCoro::Task<bool> finishedWithin(QNetworkReply *reply, std::chrono::milliseconds limit);

// Relays a reply's activity through queued connections.
class ReplyActivity : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void happened();
};

} // namespace quillbay::ollama_http
