#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillbay::test {

namespace detail {

template<typename T> struct Outcome
{
    std::optional<T> value;
};
template<> struct Outcome<void>
{
};

template<typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T> *outcome, std::exception_ptr *error,
                          bool *done, QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// Runs a task to its end inside a local event loop and hands back its value or rethrows
// its exception (QCoro::waitFor of this QCoro version never returns when a task throws).
template<typename T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    detail::Outcome<T> outcome;
    auto runner = detail::capture(std::move(task), &outcome, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace quillbay::test
