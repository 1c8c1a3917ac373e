#pragma once

#include <QObject>
#include <QString>

namespace quillbay {

// Tells the app when a write of the settings file fails or succeeds again, so a failure
// that each caller handles quietly can still reach the user once.
class ConfigWriteFailures : public QObject
{
    Q_OBJECT
public:
    static ConfigWriteFailures &instance();

Q_SIGNALS:
    void failed(const QString &message);
    void succeeded();

private:
    ConfigWriteFailures() = default;
    friend class ConfigService;
};

} // namespace quillbay
