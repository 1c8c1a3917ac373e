#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

class QNetworkReply;

namespace quillbay {

// Resumes once the reply has unread data or has finished. The wake-up comes from the
// event loop, never from inside the reply's own signal, so the caller may end the reply
// and its client right away.
QCoro::Task<void> dataOrFinished(QNetworkReply *reply);

// Relays a reply's signals through queued connections (for dataOrFinished).
class ReplyActivity : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void happened();
};

} // namespace quillbay
