/*
 * Lets one write per origin run at a time and keeps a minimum gap between them. take() returns a
 * Turn that owns the lane's lock; destroying it stamps the end time from which the next take()
 * measures its spacing.
 */
#include "services/write_pacer.h"

#include <QElapsedTimer>
#include <QHash>

#include <utility>

#include <qcoro/qcorotimer.h>

namespace quillbay {

namespace {

struct Lane
{
    AsyncMutex mutex;
    std::optional<QElapsedTimer> sinceLastWrite;
};

// Lives as long as the process: a lane may be waited on until the very end.
Lane &laneOf(const QString &origin)
{
    static auto *const lanes = new QHash<QString, Lane *>;
    Lane *&lane = (*lanes)[origin];
    if (!lane)
        lane = new Lane;
    return *lane;
}

} // namespace

WritePacer::Turn::Turn(AsyncMutex::Guard guard, QString origin)
    : m_guard(std::move(guard))
    , m_origin(std::move(origin))
{}

WritePacer::Turn::Turn(Turn &&other) noexcept
    : m_guard(std::exchange(other.m_guard, std::nullopt))
    , m_origin(std::move(other.m_origin))
{}

WritePacer::Turn::~Turn()
{
    // A moved-from Turn has no guard, so only the last owner stamps the end.
    if (!m_guard)
        return;
    laneOf(m_origin).sinceLastWrite.emplace().start();
}

QCoro::Task<WritePacer::Turn> WritePacer::take(QString origin, std::chrono::milliseconds spacing)
{
    Lane &lane = laneOf(origin);
    AsyncMutex::Guard guard = co_await lane.mutex.lock();
    if (lane.sinceLastWrite) {
        // With a spacing of 1000 ms and 300 ms passed, the sleep lasts 700 ms, still holding the
        // lane.
        const auto waited = std::chrono::milliseconds(lane.sinceLastWrite->elapsed());
        if (waited < spacing)
            co_await QCoro::sleepFor(spacing - waited);
    }
    co_return Turn(std::move(guard), origin);
}

} // namespace quillbay
