#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace quillbay::test {

namespace detail {

template<class T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error,
                        bool *done, QEventLoop *loop)
{
    try {
        result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr *error, bool *done,
                                   QEventLoop *loop)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline void spin(QEventLoop &loop, const bool &done, int timeoutMs)
{
    if (done)
        return;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!done)
        throw std::runtime_error("task did not finish in time");
}

} // namespace detail

// Runs a task to its end in a nested event loop and returns its value or rethrows its
// error (QCoro::waitFor in this QCoro version swallows errors and hangs).
template<class T> T runTask(QCoro::Task<T> task, int timeoutMs = 120000)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::driveVoid(std::move(task), &error, &done, &loop);
        detail::spin(loop, done, timeoutMs);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto driver = detail::drive(std::move(task), &result, &error, &done, &loop);
        detail::spin(loop, done, timeoutMs);
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace quillbay::test
