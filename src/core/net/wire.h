#pragma once
// Outgoing WebSocket connections (to a host or to the relay) and the relay's address.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>
#include <memory>

namespace tessarine {

/// The interval at which both ends of a connection ping the other.
inline constexpr std::chrono::seconds PingInterval {20};

/// Pings a WebSocket every PingInterval while it is open, so that idle connections stay open
/// through routers and the relay can tell a live peer from a dead one.
void keepPinging(QWebSocket *socket);

/// One outgoing WebSocket connection.
class Wire : public QObject
{
    Q_OBJECT
public:
    /// Opens a connection, or gives nothing when it cannot be made within `timeout`. Incoming
    /// messages larger than `maxMessageBytes` end the connection (see endedTooLarge()).
    [[nodiscard]] static QCoro::Task<std::unique_ptr<Wire>>
    connect(const QUrl &url, std::chrono::milliseconds timeout, qint64 maxMessageBytes);

    ~Wire() override;

    /// Sends one text frame; nothing once the connection has ended.
    void add(const QString &text);
    /// Closes the connection; ended() follows once it is down.
    void close();
    [[nodiscard]] bool isOpen() const;
    /// Whether the connection ended because a message was too large to take.
    [[nodiscard]] bool endedTooLarge() const;

Q_SIGNALS:
    void frame(const QString &text);
    /// The connection is down, however it ended. Emitted once.
    void ended();

private:
    Wire(std::unique_ptr<QWebSocket> socket, QStringList early);
    void onText(const QString &text);
    void flush();
    void onDisconnected();

    std::unique_ptr<QWebSocket> m_socket;
    /// Frames not yet handed on, oldest first.
    QStringList m_queue;
    bool m_endPending = false;
    bool m_ended = false;
};

/// The relay's address: TESSARINE_RELAY when set and not empty, else `builtIn` (the setting).
[[nodiscard]] QString relayUrl(const QString &builtIn);

/// The joiner's URL for a typed code: upper-cased, everything outside A–Z and 0–9 removed.
[[nodiscard]] QString normalizeGameCode(const QString &typed);

} // namespace tessarine
