#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace quillbay {

// Runs a task that nobody awaits for as long as owner lives. The task catches its own
// failures; its result, if any, is dropped.
template<typename T> void startDetached(QCoro::Task<T> task, QObject *owner)
{
    QCoro::connect(std::move(task), owner, [](auto &&...) {});
}

} // namespace quillbay
