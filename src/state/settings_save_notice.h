#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillbay {

// The first failed write of the settings file in this run, kept until the user closes it
// or a later write succeeds. Once closed it does not come back: the user knows.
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
    void show(const QString &message);
    void clear();

    std::optional<QString> m_message;
    bool m_dismissed = false;
};

} // namespace quillbay
