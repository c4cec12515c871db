#pragma once
// The sender side of the CastV2 protocol: a TLS connection to a cast device, the framed
// CastMessages on it, launching the receiver application, the heartbeat, and stopping it again.

#include "core/cast/castdevice.h"

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessarine {

namespace castns {
inline const QString Connection = QStringLiteral("urn:x-cast:com.google.cast.tp.connection");
inline const QString Heartbeat = QStringLiteral("urn:x-cast:com.google.cast.tp.heartbeat");
inline const QString Receiver = QStringLiteral("urn:x-cast:com.google.cast.receiver");
inline const QString App = QStringLiteral("urn:x-cast:app.tessarine");
} // namespace castns

/// The platform receiver's endpoint.
inline const QString PlatformReceiver = QStringLiteral("receiver-0");
/// The largest frame read; a bigger one ends the connection.
inline constexpr quint32 MaxCastFrame = 1'048'576;

/// What a received CastMessage carries that the sender uses.
struct CastMessage
{
    QString source;
    QString nameSpace;
    QString payload;
};

/// A CastMessage with all six fields in order (protocol 0, the ids, the namespace, payload type
/// STRING, the payload), without the frame's length.
[[nodiscard]] QByteArray encodeCastMessage(const QString &source, const QString &destination,
                                           const QString &nameSpace, const QString &payload);
/// None for anything unreadable: a wire type other than 0 or 2, a length past the end, a varint
/// over 9 bytes or cut off, or a missing source, namespace or text payload.
[[nodiscard]] std::optional<CastMessage> decodeCastMessage(QByteArrayView bytes);

/// How long the connection waits; tests shorten them.
struct CastTimings
{
    std::chrono::milliseconds connect {6000};
    std::chrono::milliseconds reply {20000};
    std::chrono::milliseconds heartbeat {5000};
    /// A device that sends nothing for this many heartbeats (not even a PONG) is gone.
    int silentBeats = 3;
};

/// One open connection to a cast device running (or about to run) the receiver application.
/// Made only by open(); single-threaded on the event loop.
class CastConnection : public QObject
{
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    ~CastConnection() override;

    /// Connects, launches the application `appId` and connects to it. Throws UserMessage with the
    /// sentence to show.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<CastConnection>>
    open(CastDevice device, QString appId, CastTimings timings = {});

    [[nodiscard]] const CastDevice &device() const { return m_device; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] std::optional<QString> transportId() const { return m_transportId; }

    /// An application message to the receiver; nothing until it has been launched.
    void send(const Json &message);
    /// Ends the connection from this side, stopping the application on the TV unless `stopApp`
    /// is false. ended() is not emitted.
    void close(bool stopApp = true);

Q_SIGNALS:
    /// The connection ended by itself: the TV closed it, the application went away, the stream
    /// ended or broke, or the device fell silent. Emitted once, never after close().
    void ended();

private:
    struct Waiter;

    CastConnection(CastDevice device, QString appId, CastTimings timings);
    void sendOn(const QString &nameSpace, const QString &destination, const Json &object);
    [[nodiscard]] QCoro::Task<Json> request(Json object);
    void onData();
    void onMessage(QByteArrayView bytes);
    void endItself();

    CastDevice m_device;
    QString m_appId;
    CastTimings m_timings;
    QSslSocket *m_socket = nullptr;
    QString m_senderId;
    std::optional<QString> m_transportId;
    std::optional<QString> m_sessionId;
    QTimer m_heartbeat;
    QElapsedTimer m_lastHeard;
    int m_nextRequestId = 1;
    QMap<int, std::shared_ptr<Waiter>> m_pending;
    QByteArray m_buffer;
    bool m_closed = false;
};

} // namespace tessarine
