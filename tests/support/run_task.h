#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillbay::test {

// Thrown when a task outlives its time limit. Not a std::exception, so a check that
// expects a service error does not take it for one.
struct TaskTimedOut
{
};

namespace detail {

template<typename T> struct Run
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

struct Nothing
{
};

template<typename T> using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;

// Shares the run with the caller, so a task that finishes after its caller gave up
// writes into memory that is still alive.
template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Run<Stored<T>>> run)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            run->value.emplace();
        } else {
            run->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
    if (run->loop)
        run->loop->quit();
}

} // namespace detail

// Runs a task to its end in a local event loop and hands back its value, or rethrows its
// exception. A task still running after the time limit fails the test instead of hanging it.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto run = std::make_shared<detail::Run<detail::Stored<T>>>();
    QEventLoop loop;
    run->loop = &loop;
    auto driver = detail::drive<T>(std::move(task), run);
    if (!run->done) {
        QTimer::singleShot(limit, &loop, [&loop] { loop.exit(1); });
        loop.exec();
    }
    if (!run->done) {
        QTest::qFail("the task did not finish within its time limit", __FILE__, __LINE__);
        throw TaskTimedOut{};
    }
    if (run->error)
        std::rethrow_exception(run->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*run->value);
}

} // namespace quillbay::test
