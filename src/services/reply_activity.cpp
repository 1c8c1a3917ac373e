/*
 * Suspends a coroutine until a network reply has something to act on, using a local relay object.
 */
#include "services/reply_activity.h"

#include <QNetworkReply>

#include <qcoro/qcorosignal.h>

namespace quillbay {

QCoro::Task<void> dataOrFinished(QNetworkReply *reply)
{
    // Signals emitted before this call do not come again, so waiting on a finished reply would
    // never end.
    if (reply->bytesAvailable() > 0 || reply->isFinished())
        co_return;
    ReplyActivity activity;
    QObject::connect(reply, &QNetworkReply::readyRead, &activity, &ReplyActivity::happened,
                     Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::finished, &activity, &ReplyActivity::happened,
                     Qt::QueuedConnection);
    co_await qCoro(&activity, &ReplyActivity::happened);
}

} // namespace quillbay
