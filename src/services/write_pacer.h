#pragma once

#include "services/async_mutex.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quillbay {

// One lane of content-creating writes per origin: a write waits until the one before it
// ended and the spacing has passed since. Shared by every client of the process, so two
// accounts on one host do not write at once either.
class WritePacer
{
public:
    // Holds the origin's lane until the write has its answer.
    class Turn
    {
    public:
        Turn(AsyncMutex::Guard guard, QString origin);
        Turn(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn();

    private:
        std::optional<AsyncMutex::Guard> m_guard;
        QString m_origin;
    };

    static QCoro::Task<Turn> take(QString origin, std::chrono::milliseconds spacing);
};

} // namespace quillbay
