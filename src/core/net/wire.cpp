/*
 * Opens and runs an outgoing WebSocket. connect() sets the incoming size caps and collects any
 * frames that arrive during the handshake, then hands them to the new Wire. The Wire replays them
 * on the next event-loop turn, ahead of any live frames. While the queue holds frames, new frames
 * join it and a disconnect is held back, so frame() and ended() keep arrival order and ended() is
 * emitted at most once.
 */
#include "core/net/wire.h"

#include "core/settings/env.h"

#include <QCoroWebSocket>

namespace tessarine {

using namespace Qt::StringLiterals;

void keepPinging(QWebSocket *socket)
{
    // Parented to the socket, so the timer is destroyed with it.
    auto *timer = new QTimer(socket);
    timer->setInterval(PingInterval);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] {
        // Pings only while connected; a socket that is still opening or already closing is
        // skipped.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->ping();
    });
    QObject::connect(socket, &QWebSocket::disconnected, timer, &QTimer::stop);
    timer->start();
}

QCoro::Task<std::unique_ptr<Wire>> Wire::connect(const QUrl &url,
                                                 std::chrono::milliseconds timeout,
                                                 qint64 maxMessageBytes)
{
    auto socket = std::make_unique<QWebSocket>();
    // Both the whole-message cap and the single-frame cap are set to the same limit, so neither
    // one large frame nor a message split over many frames can pass it.
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    // The first frames can arrive with the handshake's answer, before this coroutine resumes.
    auto early = std::make_shared<QStringList>();
    const QMetaObject::Connection catching = QObject::connect(
        socket.get(), &QWebSocket::textMessageReceived,
        [early](const QString &text) { early->append(text); });
    const bool opened = co_await qCoro(socket.get()).open(url, timeout);
    // Stops collecting early frames once the open has finished; from here on, the Wire's own
    // onText handles frames.
    QObject::disconnect(catching);
    if (!opened || socket->state() != QAbstractSocket::ConnectedState) {
        // A failed or timed-out open gives a null pointer, and abort drops the half-open socket.
        socket->abort();
        co_return std::unique_ptr<Wire>();
    }
    co_return std::unique_ptr<Wire>(new Wire(std::move(socket), std::move(*early)));
}

Wire::Wire(std::unique_ptr<QWebSocket> socket, QStringList early)
    : m_socket(std::move(socket))
    , m_queue(std::move(early))
{
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &Wire::onText);
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, this, &Wire::onDisconnected);
    keepPinging(m_socket.get());
    // Whoever asked for the wire connects to it first; what came early follows on the next turn.
    m_endPending = m_socket->state() != QAbstractSocket::ConnectedState;
    if (!m_queue.isEmpty() || m_endPending)
        QMetaObject::invokeMethod(this, &Wire::flush, Qt::QueuedConnection);
}

void Wire::onText(const QString &text)
{
    // While replayed frames wait, a live frame must queue behind them to keep arrival order.
    if (!m_queue.isEmpty()) {
        m_queue.append(text);
        return;
    }
    Q_EMIT frame(text);
}

void Wire::flush()
{
    while (!m_queue.isEmpty()) {
        const QString text = m_queue.takeFirst();
        Q_EMIT frame(text);
    }
    // Clears the pending flag first, so onDisconnected sees an empty queue and no pending end, and
    // emits ended().
    if (std::exchange(m_endPending, false))
        onDisconnected();
}

Wire::~Wire()
{
    // No signal from a socket that is being torn down with its owner.
    m_socket->disconnect(this);
    // Abort rather than close: no closing handshake is awaited for a wire being destroyed.
    m_socket->abort();
}

void Wire::add(const QString &text)
{
    // Text is dropped without notice once the wire has ended or the socket is not connected.
    if (isOpen())
        m_socket->sendTextMessage(text);
}

void Wire::close()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close();
}

bool Wire::isOpen() const
{
    return !m_ended && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool Wire::endedTooLarge() const
{
    // False until the end. After that, it depends on the close code the socket reports.
    return m_ended && m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
}

void Wire::onDisconnected()
{
    // The end comes after every frame that arrived before it.
    if (!m_queue.isEmpty() || m_endPending) {
        m_endPending = true;
        return;
    }
    // A repeated disconnect after the end is ignored, so ended() fires only once.
    if (m_ended)
        return;
    m_ended = true;
    Q_EMIT ended();
}

QString relayUrl(const QString &builtIn)
{
    return env(u"TESSARINE_RELAY"_s).value_or(builtIn);
}

QString normalizeGameCode(const QString &typed)
{
    QString code;
    // Upper-casing comes before the filter, so lower-case letters survive, while accented letters
    // and other scripts are dropped. For example, " ab-12 c" becomes "AB12C".
    for (const QChar c : typed.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            code.append(c);
    }
    return code;
}

} // namespace tessarine
