/*
 * Follows the application-wide write results and keeps at most one entry per file; both kinds of
 * result and a dismissal end in update(), which alone derives the shown message and emits
 * changed() when it differs.
 */
#include "state/settings_save_notice.h"

#include "services/write_failures.h"

namespace quillbay {

SettingsSaveNotice::SettingsSaveNotice(QObject *parent)
    : QObject(parent)
{
    auto &failures = WriteFailures::instance();
    connect(&failures, &WriteFailures::failed, this, &SettingsSaveNotice::show);
    connect(&failures, &WriteFailures::succeeded, this, &SettingsSaveNotice::clear);
}

void SettingsSaveNotice::dismiss()
{
    m_dismissed = true;
    update();
}

void SettingsSaveNotice::show(const QString &file, const QString &message)
{
    // A file that fails again moves to the end, so the oldest remaining failure supplies the
    // message.
    forget(file);
    m_failures.append({file, message});
    update();
}

void SettingsSaveNotice::clear(const QString &file)
{
    forget(file);
    update();
}

void SettingsSaveNotice::forget(const QString &file)
{
    // Stepping back after a removal keeps the entry that slid into its place from being skipped.
    for (qsizetype i = 0; i < m_failures.size(); ++i)
        if (m_failures[i].first == file)
            m_failures.removeAt(i--);
}

void SettingsSaveNotice::update()
{
    std::optional<QString> message;
    if (!m_dismissed && !m_failures.isEmpty())
        message = m_failures.first().second;
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT changed();
}

} // namespace quillbay
