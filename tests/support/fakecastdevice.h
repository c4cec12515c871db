/*
 * Plays the receiver end of a CastV2 connection over TLS for tests. Each accepted socket gets its
 * own byte buffer, and onData cuts length-prefixed frames out of it. parse reads each frame's
 * protobuf text fields into a Received, which is appended to received and, unless mute is set,
 * passed to answer. answer replies to PING with PONG and to LAUNCH according to launch, and tracks
 * m_running through LAUNCH, STOP and turnOff. Outgoing messages all go to the most recently
 * accepted socket held in m_socket.
 */
#pragma once

// A cast device for tests: a TLS server on a loopback address with a certificate made for the
// run, speaking the platform receiver's side of CastV2 (virtual connections, heartbeat, LAUNCH
// and STOP), recording every message it receives, and able to refuse a launch, stay silent,
// ping the sender, "turn off" (its application vanishes from the status) or drop the connection.

#include "core/cast/castchannel.h"
#include "support/selfsignedtls.h"

#include <QPointer>
#include <QSslServer>
#include <QtEndian>
#include <nlohmann/json.hpp>

namespace testing {

class FakeCastDevice : public QObject
{
public:
    using Json = nlohmann::ordered_json;

    // Picks how answer replies to LAUNCH. It is read when each LAUNCH arrives, so a test can
    // change it between launches.
    enum class Launch {
        starts, ///< the application runs and its transport is in the reply
        notFound, ///< a status with "reason": "NOT_FOUND" and no application
        launchError, ///< a "LAUNCH_ERROR" reply
        other, ///< a status listing only some other application
        silent, ///< no reply at all
    };

    // One decoded message. A field missing from the frame stays empty, and payload stays null.
    struct Received
    {
        QString source;
        QString destination;
        QString nameSpace;
        Json payload;
    };

    // The application, transport and session that a Launch::starts reply reports.
    static constexpr const char *AppId = "5E55A21E";
    static constexpr const char *Transport = "web-7";
    static constexpr const char *Session = "session-7";

    // Port 0 lets the system choose a free port, and device() reports the port actually bound. A
    // failure to listen ends the run through qFatal.
    explicit FakeCastDevice(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0)
    {
        m_server.setSslConfiguration(selfSignedTls());
        if (!m_server.listen(address, port))
            qFatal("cannot listen on %s", qPrintable(address.toString()));
        // Each new connection replaces m_socket, so sends go to the latest connection. Older
        // sockets stay connected to onData and still add to received.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *next = m_server.nextPendingConnection()) {
                auto *socket = qobject_cast<QSslSocket *>(next);
                // The socket is parented to the device, so it is deleted with it. m_socket, a
                // QPointer, turns null if the socket is deleted first.
                socket->setParent(this);
                m_socket = socket;
                ++m_connections;
                QObject::connect(socket, &QIODevice::readyRead, this,
                                 [this, socket] { onData(socket); });
            }
        });
    }

    // Uses the name as both id and name, with the address and port the server really listens on.
    [[nodiscard]] tessarine::CastDevice device(const QString &name = QStringLiteral("Den TV")) const
    {
        return {.id = name,
                .name = name,
                .address = m_server.serverAddress(),
                .port = m_server.serverPort(),
                .model = QStringLiteral("Stick")};
    }

    Launch launch = Launch::starts;
    /// Answers nothing any more, as a TV that lost its power.
    bool mute = false;
    // Every frame that parsed, from all connections, in arrival order, including frames received
    // while mute is set.
    QList<Received> received;

    [[nodiscard]] int connections() const { return m_connections; }

    /// The messages received on one namespace, in order.
    [[nodiscard]] QList<Received> on(const QString &nameSpace) const
    {
        QList<Received> list;
        for (const Received &r : received) {
            if (r.nameSpace == nameSpace)
                list.append(r);
        }
        return list;
    }

    /// The application's messages, as the receiver page would get them.
    [[nodiscard]] QList<Json> appMessages() const
    {
        QList<Json> list;
        for (const Received &r : on(tessarine::castns::App))
            list.append(r.payload);
        return list;
    }

    // Does nothing before the first connection or once the current socket is gone. The payload is
    // dumped as compact JSON text.
    void send(const QString &source, const QString &nameSpace, const Json &payload,
              const QString &destination = QStringLiteral("*"))
    {
        if (!m_socket)
            return;
        const QByteArray message = tessarine::encodeCastMessage(
            source, destination, nameSpace, QString::fromStdString(payload.dump()));
        writeFrame(message);
    }

    // Writes the bytes with no length prefix, so malformed or split frames can be sent.
    void writeRaw(const QByteArray &bytes)
    {
        if (m_socket)
            m_socket->write(bytes);
    }

    void writeFrame(const QByteArray &message)
    {
        // A 4-byte big-endian length precedes the message; for example, a 10-byte message gets the
        // prefix 00 00 00 0A.
        QByteArray frame(4, '\0');
        qToBigEndian(quint32(message.size()), frame.data());
        m_socket->write(frame + message);
    }

    void ping(const QString &source)
    {
        send(source, tessarine::castns::Heartbeat, {{"type", "PING"}});
    }

    /// The application stops on the TV: the status no longer lists it.
    void turnOff()
    {
        // Marks the application stopped and sends an unrequested status with requestId 0 and an
        // empty application list.
        m_running = false;
        send(QStringLiteral("receiver-0"), tessarine::castns::Receiver,
             {{"type", "RECEIVER_STATUS"},
              {"requestId", 0},
              {"status", {{"applications", Json::array()}}}});
    }

    void drop()
    {
        // abort closes the connection at once and discards unsent data.
        if (m_socket)
            m_socket->abort();
    }

    [[nodiscard]] bool running() const { return m_running; }

private:
    // Reads a base-128 varint at pos, low 7 bits first, and advances pos. For example, the bytes
    // AC 02 give 0x2C + (2 << 7) = 300. Returns nullopt if the input ends, or if ten bytes pass
    // with the continuation bit still set.
    static std::optional<quint64> varint(QByteArrayView b, qsizetype &pos)
    {
        quint64 v = 0;
        for (int i = 0; i < 10 && pos < b.size(); ++i) {
            const quint8 c = quint8(b[pos++]);
            v |= quint64(c & 0x7F) << (7 * i);
            if (!(c & 0x80))
                return v;
        }
        return std::nullopt;
    }

    // Every text field, destination included, which the sender's own reader does not keep.
    static std::optional<Received> parse(QByteArrayView b)
    {
        // Each field starts with a key varint: its low 3 bits are the wire type and the rest is
        // the field number. Varint fields (type 0) are skipped. Length-delimited fields (type 2)
        // are read as UTF-8 text. Any other wire type, or a length running past the end, rejects
        // the whole frame.
        Received r;
        qsizetype pos = 0;
        while (pos < b.size()) {
            const auto key = varint(b, pos);
            if (!key)
                return std::nullopt;
            if ((*key & 7) == 0) {
                if (!varint(b, pos))
                    return std::nullopt;
                continue;
            }
            const auto length = varint(b, pos);
            if ((*key & 7) != 2 || !length || pos + qsizetype(*length) > b.size())
                return std::nullopt;
            const QString text = QString::fromUtf8(b.sliced(pos, qsizetype(*length)));
            pos += qsizetype(*length);
            // Field 2 becomes source, 3 destination, 4 namespace and 6 payload; for example, key
            // byte 0x22 is field 4 with wire type 2. Other fields are consumed and dropped.
            switch (*key >> 3) {
            case 2:
                r.source = text;
                break;
            case 3:
                r.destination = text;
                break;
            case 4:
                r.nameSpace = text;
                break;
            case 6:
                // With exceptions turned off, invalid JSON yields a discarded value instead of
                // throwing.
                r.payload = Json::parse(text.toStdString(), nullptr, false);
                break;
            default:
                break;
            }
        }
        return r;
    }

    void onData(QSslSocket *socket)
    {
        // Each socket has its own buffer, so a frame split across reads is joined before parsing.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            // Waits for more data until the whole frame is buffered; a length of 20 needs 24
            // bytes.
            if (quint32(buffer.size()) < length + 4)
                return;
            const std::optional<Received> r = parse(QByteArrayView(buffer).sliced(4, length));
            // The frame is removed even when it fails to parse, so later frames are still read.
            buffer.remove(0, qsizetype(length) + 4);
            if (r) {
                received.append(*r);
                if (!mute)
                    answer(*r);
            }
        }
    }

    void answer(const Received &r)
    {
        using namespace tessarine;
        // A message with no type field is recorded but gets no answer.
        const std::string type = r.payload.value("type", "");
        if (r.nameSpace == castns::Heartbeat && type == "PING") {
            // The reply swaps source and destination, so it goes back to the sender's endpoint.
            send(r.destination, castns::Heartbeat, {{"type", "PONG"}}, r.source);
        } else if (r.nameSpace == castns::Receiver && type == "LAUNCH") {
            // The requestId is echoed unchanged, or as null if it is absent.
            const Json id = r.payload.value("requestId", Json());
            Json reply;
            switch (launch) {
            case Launch::starts:
                // Only a successful launch sets m_running; STOP and turnOff clear it.
                m_running = true;
                reply = {{"type", "RECEIVER_STATUS"},
                         {"requestId", id},
                         {"status",
                          {{"applications",
                            Json::array({{{"appId", AppId},
                                          {"transportId", Transport},
                                          {"sessionId", Session}}})}}}};
                break;
            case Launch::notFound:
                reply = {{"type", "RECEIVER_STATUS"}, {"requestId", id}, {"reason", "NOT_FOUND"}};
                break;
            case Launch::launchError:
                reply = {{"type", "LAUNCH_ERROR"}, {"requestId", id}};
                break;
            case Launch::other:
                reply = {{"type", "RECEIVER_STATUS"},
                         {"requestId", id},
                         {"status",
                          {{"applications",
                            Json::array({{{"appId", "CC1AD845"}, {"transportId", "web-1"}}})}}}};
                break;
            case Launch::silent:
                // Returns before send: the LAUNCH stays recorded, but nothing is answered.
                return;
            }
            send(QStringLiteral("receiver-0"), castns::Receiver, reply, r.source);
        } else if (r.nameSpace == castns::Receiver && type == "STOP") {
            m_running = false;
        }
    }

    QSslServer m_server;
    QPointer<QSslSocket> m_socket;
    QHash<QSslSocket *, QByteArray> m_buffers;
    // Counts every accepted connection, including reconnects.
    int m_connections = 0;
    bool m_running = false;
};

} // namespace testing
