#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <chrono>

namespace tessarine {

/// One wait that ends at a deadline or earlier, when finish() is called (a reply arrived, a
/// handshake ended, a connection was lost). Finishing before the wait begins ends it at once.
class WaitGate : public QObject
{
    Q_OBJECT

public:
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }
    [[nodiscard]] bool isFinished() const { return m_finished; }

    /// True when finish() ended the wait, false at the deadline.
    [[nodiscard]] QCoro::Task<bool> wait(std::chrono::milliseconds timeout)
    {
        if (!m_finished)
            (void)co_await qCoro(this, &WaitGate::finished, timeout);
        co_return m_finished;
    }

    /// Until finish(), however long that takes.
    [[nodiscard]] QCoro::Task<> wait()
    {
        if (!m_finished)
            co_await qCoro(this, &WaitGate::finished);
    }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
};

} // namespace tessarine
