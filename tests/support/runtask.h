#pragma once

// Runs a coroutine to its end on a local event loop and hands back its value or rethrows its
// error; gives up after 20 s so that a hang fails the test instead of stalling it.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>

namespace testing {

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> &task, std::optional<T> &value, std::exception_ptr &error,
                      QEventLoop &loop, bool &done)
{
    try {
        value = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20'000);
    auto waiting = capture(task, value, error, loop, done);
    if (!done)
        loop.exec();
    if (!done)
        throw std::runtime_error("the coroutine did not finish within 20 s");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

} // namespace testing
