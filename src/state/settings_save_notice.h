#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace quillbay {

// A failed write of one of the app's files (settings, analysis cache, viewed marks), kept
// until a later write of that file succeeds or the user closes it. Once closed it does
// not come back in this run: the user knows.
class SettingsSaveNotice : public QObject
{
    Q_OBJECT
public:
    explicit SettingsSaveNotice(QObject *parent = nullptr);

    const std::optional<QString> &message() const { return m_message; }
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    void show(const QString &file, const QString &message);
    void clear(const QString &file);
    void forget(const QString &file);
    void update();

    // The files whose last write failed, each with its message, in the order they failed.
    QList<QPair<QString, QString>> m_failures;
    std::optional<QString> m_message;
    bool m_dismissed = false;
};

} // namespace quillbay
