/*
 * Implements the sender side of a cast connection: a hand-written protobuf encoder and decoder for
 * CastMessage, length-prefixed framing over a QSslSocket, and a table of waiting requests keyed by
 * requestId. open() runs the sequence handshake, CONNECT to the platform receiver, LAUNCH, then
 * CONNECT to the launched application's transport; only after that does send() reach the
 * application. Incoming bytes pass from onData() to onMessage(), which answers pings, notices the
 * application going away and completes waiting requests. close() ends the connection from this
 * side and endItself() on every failure; both set m_closed, and only endItself() emits ended().
 */
#include "core/cast/castchannel.h"

#include "core/common/errors.h"
#include "core/common/waitgate.h"

#include <QRandomGenerator>
#include <QtEndian>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// Base-128 varint, low seven bits first, with the high bit marking that more bytes follow: 300
// becomes 0xAC 0x02, and 0 is a single zero byte.
void putVarint(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char(quint8(value) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// A length-delimited field: the tag byte, the UTF-8 byte count as a varint, then the bytes; the
// count is of bytes, not of characters.
void putText(QByteArray &out, char tag, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    out.append(tag);
    putVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

// A varint at `pos`, moving past it; none when it is cut off or longer than 9 bytes.
std::optional<quint64> readVarint(QByteArrayView bytes, qsizetype &pos)
{
    quint64 value = 0;
    // The loop stops after nine bytes (63 bits), so a value that needs a tenth byte is rejected
    // instead of being shifted past 64 bits.
    for (int i = 0; i < 9; ++i) {
        if (pos >= bytes.size())
            return std::nullopt;
        const quint8 b = quint8(bytes[pos++]);
        value |= quint64(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            return value;
    }
    return std::nullopt;
}

// Empty when the key is absent or not a string, so callers can compare the result without further
// checks.
QString typeOf(const nlohmann::ordered_json &object)
{
    const auto it = object.find("type");
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// Same rule as typeOf for any key; the result is also empty when the stored text is empty, and
// callers treat both cases alike.
QString textOf(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// The application entries of a receiver status, when it has a list of them.
const nlohmann::ordered_json *applicationsOf(const nlohmann::ordered_json &payload)
{
    // The status object and its applications array are both checked for type, so a malformed
    // status yields null instead of a JSON exception.
    const auto status = payload.find("status");
    if (status == payload.end() || !status->is_object())
        return nullptr;
    const auto apps = status->find("applications");
    return apps != status->end() && apps->is_array() ? &*apps : nullptr;
}

} // namespace

// Each tag byte is the field number times eight plus the wire type, matching how decodeCastMessage
// splits keys: 0x08 is field 1 as a varint, 0x12 field 2 as length-delimited, up to 0x32 for field
// 6. Both varint fields are written as 0.
QByteArray encodeCastMessage(const QString &source, const QString &destination,
                             const QString &nameSpace, const QString &payload)
{
    QByteArray out;
    out.append('\x08');
    putVarint(out, 0);
    putText(out, '\x12', source);
    putText(out, '\x1A', destination);
    putText(out, '\x22', nameSpace);
    out.append('\x28');
    putVarint(out, 0);
    putText(out, '\x32', payload);
    return out;
}

std::optional<CastMessage> decodeCastMessage(QByteArrayView bytes)
{
    std::optional<QString> source;
    std::optional<QString> nameSpace;
    std::optional<QString> payload;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const std::optional<quint64> key = readVarint(bytes, pos);
        if (!key)
            return std::nullopt;
        const quint64 field = *key >> 3;
        // The low three bits of the key are the wire type; only varints (0) and length-delimited
        // values (2) are read, and any other type fails the whole message.
        switch (*key & 7) {
        case 0:
            // A varint field's value is read only to move past it.
            if (!readVarint(bytes, pos))
                return std::nullopt;
            break;
        case 2: {
            const std::optional<quint64> length = readVarint(bytes, pos);
            // The length is compared with the bytes left before any cast or slice, so a huge or
            // cut-off length fails instead of reading past the end.
            if (!length || *length > quint64(bytes.size() - pos))
                return std::nullopt;
            const QByteArrayView value = bytes.sliced(pos, qsizetype(*length));
            pos += qsizetype(*length);
            // Fields 2, 4 and 6 carry source, namespace and payload; others, such as the
            // destination in field 3, are skipped, and a repeated field keeps its last value.
            if (field == 2)
                source = QString::fromUtf8(value);
            else if (field == 4)
                nameSpace = QString::fromUtf8(value);
            else if (field == 6)
                payload = QString::fromUtf8(value);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // If any of the three is missing, the message cannot be used, even when everything else
    // parsed.
    if (!source || !nameSpace || !payload)
        return std::nullopt;
    return CastMessage {*source, *nameSpace, *payload};
}

// A request waiting for its reply, until it arrives, the connection is lost or time runs out.
struct CastConnection::Waiter
{
    // The gate the request coroutine waits on; finish() wakes it once reply or failure has been
    // set.
    WaitGate done;
    // Set by onMessage when a reply with the matching requestId arrives; request() checks it
    // before failure.
    std::optional<Json> reply;
    std::optional<QString> failure;

    void finish() { done.finish(); }
};

// The sender id is "sender-" plus a random number below 2^30, giving each connection its own
// source name on the wire.
CastConnection::CastConnection(CastDevice device, QString appId, CastTimings timings)
    : m_device(std::move(device)),
      m_appId(std::move(appId)),
      m_timings(timings),
      m_senderId(u"sender-"_s
                 + QString::number(QRandomGenerator::system()->bounded(quint32(1) << 30)))
{
    // Each tick either declares the device gone or sends a PING; any bytes received, PONGs
    // included, restart m_lastHeard in onData. With the default timings the limit is 3 × 5000 =
    // 15000 ms.
    m_heartbeat.setInterval(m_timings.heartbeat);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        // A TV that lost its power closes nothing; only its silence tells.
        if (m_lastHeard.elapsed() > m_timings.silentBeats * m_timings.heartbeat.count()) {
            endItself();
            return;
        }
        sendOn(castns::Heartbeat, PlatformReceiver, Json {{"type", "PING"}});
    });
}

CastConnection::~CastConnection()
{
    // A request still waiting learns that the connection is gone instead of timing out.
    for (const std::shared_ptr<Waiter> &waiter : std::as_const(m_pending)) {
        // Only requests still in m_pending are reached; endItself empties the map first, so after
        // it this loop finds none.
        waiter->failure = u"The connection to "_s + m_device.name + u" was lost."_s;
        waiter->finish();
    }
}

QCoro::Task<std::unique_ptr<CastConnection>> CastConnection::open(CastDevice device, QString appId,
                                                                  CastTimings timings)
{
    std::unique_ptr<CastConnection> c(
        new CastConnection(std::move(device), std::move(appId), timings));
    // The socket is a child of the connection, so it is deleted along with the connection if open
    // throws before close() takes it over.
    c->m_socket = new QSslSocket(c.get());
    auto shaking =
        castHandshake(c->m_socket, c->m_device.address, c->m_device.port, c->m_timings.connect);
    // False on a TLS error or when the connect timeout passes without a finished handshake.
    const bool encrypted = co_await shaking;
    if (!encrypted) {
        throw UserMessage(u"Could not reach "_s + c->m_device.name
                          + u". Make sure it is on and on the same network."_s);
    }
    // Signals are wired only after the handshake succeeds, so a failed handshake never reaches
    // endItself.
    CastConnection *raw = c.get();
    connect(c->m_socket, &QSslSocket::readyRead, raw, &CastConnection::onData);
    connect(c->m_socket, &QAbstractSocket::disconnected, raw, &CastConnection::endItself);
    connect(c->m_socket, &QAbstractSocket::errorOccurred, raw, &CastConnection::endItself);

    // CONNECT to the platform receiver comes before LAUNCH; the silence timer starts here, so the
    // first heartbeat measures from this point.
    c->sendOn(castns::Connection, PlatformReceiver, Json {{"type", "CONNECT"}});
    c->m_lastHeard.start();
    c->m_heartbeat.start();
    const QString name = c->m_device.name;
    try {
        auto launching = c->request(Json {{"type", "LAUNCH"}, {"appId", c->m_appId.toStdString()}});
        const Json reply = co_await launching;
        // The LAUNCH reply is a receiver status; only the entry whose appId matches is used, and
        // empty transport or session ids are left unset.
        if (const Json *apps = applicationsOf(reply)) {
            for (const Json &app : *apps) {
                if (app.is_object() && textOf(app, "appId") == c->m_appId) {
                    if (const QString transport = textOf(app, "transportId"); !transport.isEmpty())
                        c->m_transportId = transport;
                    if (const QString session = textOf(app, "sessionId"); !session.isEmpty())
                        c->m_sessionId = session;
                    break;
                }
            }
        }
        // Without a transport id no application message could be sent, so open fails; a NOT_FOUND
        // reason or a LAUNCH_ERROR type gets the longer explanation.
        if (!c->m_transportId) {
            if (textOf(reply, "reason") == u"NOT_FOUND" || typeOf(reply) == u"LAUNCH_ERROR") {
                throw UserMessage(
                    name
                    + u" could not start Tessarine. While it is in testing, it only "
                      u"runs on Chromecasts registered in the Google Cast console."_s);
            }
            throw UserMessage(name + u" did not start Tessarine."_s);
        }
        // From here on send() reaches the application through this transport.
        c->sendOn(castns::Connection, *c->m_transportId, Json {{"type", "CONNECT"}});
    } catch (...) {
        // Closes without sending STOP and rethrows; close() detaches the socket, so it outlives c
        // long enough to send CLOSE when a transport is known.
        c->close(false);
        throw;
    }
    co_return c;
}

void CastConnection::send(const Json &message)
{
    // Messages sent before the launch finished are dropped, not queued.
    if (m_transportId)
        sendOn(castns::App, *m_transportId, message);
}

void CastConnection::sendOn(const QString &nameSpace, const QString &destination,
                            const Json &object)
{
    const QString type = typeOf(object);
    // After close or endItself only STOP and CLOSE still go out, because close() sets m_closed
    // before sending them; without a socket nothing goes out at all.
    if (!m_socket || (m_closed && type != u"STOP" && type != u"CLOSE"))
        return;
    const QByteArray message = encodeCastMessage(m_senderId, destination, nameSpace,
                                                 QString::fromStdString(object.dump()));
    // Each frame is a four-byte big-endian length followed by the message: a 300-byte message is
    // prefixed with 00 00 01 2C.
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(message.size()), frame.data());
    frame.append(message);
    // A failed write is treated as a lost connection.
    if (m_socket->write(frame) < 0)
        endItself();
}

QCoro::Task<CastConnection::Json> CastConnection::request(Json object)
{
    // Checked before registering, so no waiter is left behind for a request that cannot be sent.
    if (m_closed || !m_socket)
        throw UserMessage(u"The connection to "_s + m_device.name + u" was lost."_s);
    // The id ties the reply to this waiter; ids only grow, and close() takes the next one for its
    // STOP.
    const int id = m_nextRequestId++;
    auto waiter = std::make_shared<Waiter>();
    m_pending.insert(id, waiter);
    object["requestId"] = id;
    sendOn(castns::Receiver, PlatformReceiver, object);
    // Name and timeout are copied into the coroutine frame because the connection may be deleted
    // while this coroutine is suspended.
    const QString name = m_device.name;
    const std::chrono::milliseconds timeout = m_timings.reply;
    QPointer<CastConnection> self(this);
    auto waiting = waiter->done.wait(timeout);
    // Wakes on a reply, when endItself or the destructor fails the waiter, or when the timeout
    // passes with neither set.
    co_await waiting;
    // The connection may be gone by now; only the waiter is certain to be there.
    if (self)
        self->m_pending.remove(id);
    if (waiter->reply)
        co_return *waiter->reply;
    // No reply and no failure means the timeout passed.
    throw UserMessage(waiter->failure.value_or(name + u" did not answer."_s));
}

void CastConnection::onData()
{
    if (!m_socket)
        return;
    // Any bytes received count as a sign of life for the heartbeat, whether or not they complete a
    // frame.
    m_buffer.append(m_socket->readAll());
    m_lastHeard.start();
    QPointer<CastConnection> self(this);
    while (m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        // Checked before the sum below, so length + 4 cannot wrap the 32-bit value.
        if (length > MaxCastFrame) {
            endItself();
            return;
        }
        // An incomplete frame stays in the buffer until the next readyRead: 10 buffered bytes
        // announcing a length of 20 wait for 14 more.
        if (quint32(m_buffer.size()) < length + 4)
            return;
        const QByteArray message = m_buffer.mid(4, length);
        // The frame leaves the buffer before onMessage runs, so the buffer is already consistent
        // if that message ends the connection.
        m_buffer.remove(0, qsizetype(length) + 4);
        onMessage(message);
        // A message can end the connection, and whoever hears of that may delete it.
        if (!self || m_closed)
            return;
    }
}

void CastConnection::onMessage(QByteArrayView bytes)
{
    const std::optional<CastMessage> message = decodeCastMessage(bytes);
    if (!message)
        return;
    // Parsed without exceptions: invalid JSON gives a discarded value, which is not an object and
    // is dropped.
    const Json payload = Json::parse(message->payload.toStdString(), nullptr, false);
    if (!payload.is_object())
        return;
    const QString type = typeOf(payload);

    if (message->nameSpace == castns::Heartbeat && type == u"PING") {
        // The device's own PING is answered to its source; this is separate from the PINGs the
        // heartbeat sends.
        sendOn(castns::Heartbeat, message->source, Json {{"type", "PONG"}});
        return;
    }
    // Only a CLOSE from the launched application's transport ends the connection; any other CLOSE
    // is ignored.
    if (message->nameSpace == castns::Connection && type == u"CLOSE" && m_transportId
        && message->source == *m_transportId) {
        endItself();
        return;
    }
    QPointer<CastConnection> self(this);
    // Skipped until m_transportId is set, so the LAUNCH reply during open() is never taken as the
    // application having gone. A status without an applications list counts as not ours.
    if (message->nameSpace == castns::Receiver && type == u"RECEIVER_STATUS" && m_transportId) {
        bool ours = false;
        if (const Json *apps = applicationsOf(payload)) {
            for (const Json &app : *apps) {
                if (app.is_object() && textOf(app, "transportId") == *m_transportId)
                    ours = true;
            }
        }
        // Stopped on the TV, or replaced by another application.
        if (!ours)
            endItself();
        // endItself emits ended(), and whoever receives it may already have deleted this object.
        if (!self)
            return;
    }
    // Replies are matched by requestId; take removes the waiter, so a second reply with the same
    // id is ignored, as is an unknown id or any reply after endItself emptied the map.
    const auto id = payload.find("requestId");
    if (id != payload.end() && id->is_number_integer()) {
        const auto waiter = m_pending.take(id->get<int>());
        if (waiter) {
            waiter->reply = payload;
            waiter->finish();
        }
    }
}

void CastConnection::close(bool stopApp)
{
    // A second close, or a close after endItself, does nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_heartbeat.stop();
    // STOP is sent only when the launch reported a session id, and it carries a fresh request id.
    if (stopApp && m_sessionId) {
        sendOn(castns::Receiver, PlatformReceiver,
               Json {{"type", "STOP"},
                     {"sessionId", m_sessionId->toStdString()},
                     {"requestId", m_nextRequestId++}});
    }
    if (m_transportId)
        sendOn(castns::Connection, *m_transportId, Json {{"type", "CLOSE"}});
    // The socket stops being a child of the connection, so deleting the connection right after
    // close() does not cut off the STOP and CLOSE still being written.
    if (QSslSocket *socket = std::exchange(m_socket, nullptr)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->flush();
        // The last messages still go out: the socket closes once they are written.
        socket->setParent(nullptr);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        // An already unconnected socket will emit no disconnected signal, so it is deleted now;
        // otherwise the five-second timer bounds how long a peer that never finishes can keep it
        // alive.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        else
            QTimer::singleShot(std::chrono::seconds(5), socket, &QObject::deleteLater);
    }
}

void CastConnection::endItself()
{
    // Read before m_closed is set, so ended() is emitted at most once and never after close().
    const bool wasOpen = !m_closed;
    m_closed = true;
    m_heartbeat.stop();
    // The map is swapped out before any waiter is woken, so the loop runs over a copy that the
    // woken code cannot change.
    const auto pending = std::exchange(m_pending, {});
    for (const std::shared_ptr<Waiter> &waiter : pending) {
        waiter->failure = u"The connection to "_s + m_device.name + u" was lost."_s;
        waiter->finish();
    }
    if (QSslSocket *socket = std::exchange(m_socket, nullptr)) {
        disconnect(socket, nullptr, this, nullptr);
        // abort drops unsent data; deleteLater is used because this may run inside one of the
        // socket's own signals.
        socket->abort();
        socket->deleteLater();
    }
    if (wasOpen)
        Q_EMIT ended();
}

} // namespace tessarine
