/*
 * Runs the check from the constructor and keeps its result for openDownload(); when nothing is
 * found, no signal is emitted and the download stays without effect.
 */
#include "state/update_state.h"

#include "services/start_detached.h"
#include "services/update_service.h"

#include <QPointer>

namespace quillbay {

UpdateState::UpdateState(std::unique_ptr<UpdateService> service, UrlOpener openUrl, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_openUrl(std::move(openUrl))
{
    startDetached(check(), this);
}

UpdateState::~UpdateState() = default;

QCoro::Task<void> UpdateState::check()
{
    if (m_checked)
        co_return;
    // Set before waiting, so a call made during the running check returns at once.
    m_checked = true;
    QPointer self(this);
    // checkForUpdate never throws.
    auto found = co_await m_service->checkForUpdate();
    if (!self || !found)
        co_return;
    m_update = std::move(found);
    Q_EMIT changed();
}

void UpdateState::openDownload() const
{
    if (!m_update || !m_update->downloadUrl || !m_openUrl)
        return;
    // Only an address the service accepts as a download reaches the opener.
    if (UpdateService::isDownloadAddress(*m_update->downloadUrl))
        m_openUrl(QUrl(*m_update->downloadUrl, QUrl::StrictMode));
}

} // namespace quillbay
