#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace quillbay::test {

namespace detail {

// QCoro::waitFor never returns when the awaited task throws, so the exception is caught
// inside the awaited coroutine and rethrown by runTask.
template<typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> settleVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace detail

// Runs a task to completion in a nested event loop; its exception reaches the caller.
template<typename T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::settleVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result = QCoro::waitFor(detail::settle(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace quillbay::test
