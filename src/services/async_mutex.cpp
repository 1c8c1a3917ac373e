/*
 * Waiters sleep on the unlocked signal and then test the flag again, since another may have taken
 * it.
 */
#include "services/async_mutex.h"

#include <qcoro/qcorosignal.h>

namespace quillbay {

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock()
{
    while (m_locked)
        co_await qCoro(this, &AsyncMutex::unlocked);
    m_locked = true;
    co_return Guard(this);
}

void AsyncMutex::unlock()
{
    m_locked = false;
    Q_EMIT unlocked();
}

} // namespace quillbay
