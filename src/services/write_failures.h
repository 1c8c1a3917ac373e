#pragma once

#include <QObject>
#include <QString>

namespace quillbay {

// Tells the app when a write of one of its files fails or succeeds again, so a failure
// that each caller handles quietly still reaches the user.
class WriteFailures : public QObject
{
    Q_OBJECT
public:
    static WriteFailures &instance();

    void reportFailure(const QString &file, const QString &message)
    {
        Q_EMIT failed(file, message);
    }
    void reportSuccess(const QString &file) { Q_EMIT succeeded(file); }

Q_SIGNALS:
    void failed(const QString &file, const QString &message);
    void succeeded(const QString &file);

private:
    WriteFailures() = default;
};

} // namespace quillbay
