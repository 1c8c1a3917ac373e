#include "state/locale_state.h"

#include "services/config_service.h"
#include "services/start_detached.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace quillbay {

LocaleState::LocaleState(QObject *parent)
    : QObject(parent)
{
    // Read after the constructor returns, so listeners that subscribe now hear it.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(load(), this); }, Qt::QueuedConnection);
}

QCoro::Task<void> LocaleState::load()
{
    QPointer self(this);
    QString stored;
    try {
        stored = co_await ConfigService::getAppLocale();
    } catch (const std::exception &) {
        co_return; // a wrong type keeps the default
    }
    if (!self)
        co_return;
    // Taken as stored: an unknown code shows German through forCode.
    m_code = stored;
    Q_EMIT changed();
}

QCoro::Task<void> LocaleState::setLocale(QString code)
{
    if (!AppStrings::supportedCodes().contains(code) || code == m_code)
        co_return;
    QPointer self(this);
    m_code = code;
    try {
        co_await ConfigService::setAppLocale(code);
    } catch (const std::exception &) {
        // The new language still shows; the next successful write stores it.
    }
    if (self)
        Q_EMIT changed();
}

} // namespace quillbay
