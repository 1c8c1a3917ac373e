#include "state/settings_save_notice.h"

#include "services/config_write_failures.h"

namespace quillbay {

SettingsSaveNotice::SettingsSaveNotice(QObject *parent)
    : QObject(parent)
{
    auto &failures = ConfigWriteFailures::instance();
    connect(&failures, &ConfigWriteFailures::failed, this, &SettingsSaveNotice::show);
    connect(&failures, &ConfigWriteFailures::succeeded, this, &SettingsSaveNotice::clear);
}

void SettingsSaveNotice::dismiss()
{
    m_dismissed = true;
    clear();
}

void SettingsSaveNotice::show(const QString &message)
{
    if (m_dismissed || m_message)
        return;
    m_message = message;
    Q_EMIT changed();
}

void SettingsSaveNotice::clear()
{
    if (!m_message)
        return;
    m_message.reset();
    Q_EMIT changed();
}

} // namespace quillbay
