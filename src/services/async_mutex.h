#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace quillbay {

// Serialises asynchronous sections on the UI thread: a second caller waits at lock()
// until the first one's guard is gone.
class AsyncMutex : public QObject
{
    Q_OBJECT
public:
    class Guard
    {
    public:
        explicit Guard(AsyncMutex *mutex)
            : m_mutex(mutex)
        {}
        Guard(Guard &&other) noexcept
            : m_mutex(std::exchange(other.m_mutex, nullptr))
        {}
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        Guard &operator=(Guard &&) = delete;
        ~Guard()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        AsyncMutex *m_mutex;
    };

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }

Q_SIGNALS:
    void unlocked();

private:
    void unlock();

    bool m_locked = false;
};

} // namespace quillbay
