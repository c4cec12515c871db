/*
 * Listens for TCP (or TLS) connections, reads each HTTP request head itself, and either answers it
 * as plain HTTP (health, metrics, tvFile pages) or hands a valid WebSocket upgrade on a known path
 * to a QWebSocketServer. Accepted WebSockets become peers whose text, binary and close events go
 * to the Relay, or through the Cluster when one is configured. The nested Output carries the
 * relay's sends and closes back to the sockets, or to the cluster for remote ids. A connection is
 * counted against its address from accept to socket end, moving from m_socketIp to m_handoffs to
 * m_peers. The sweep timer, started only by a successful listen(), expires stalled heads and
 * handoffs, drops idle, stalled or unclosed peers, sends pings and ticks the relay.
 */
#include "server/relayserver.h"

#include "server/tvpage.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <limits>

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

// A receiver over the unsent limit that has taken nothing for this long is not reading.
constexpr qint64 StallMs = 1000;
// A closing handshake the peer never answers.
constexpr qint64 CloseGraceMs = 5000;

QString addressText(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString();
    QHostAddress plain = address;
    plain.setScopeId({});
    return plain.toString();
}

// QWebSocketServer::handleConnection gives back a new QWebSocket with no link to the QTcpSocket,
// so the handoff is found again by remote address and port, built the same way on both sides.
QString peerKey(const QHostAddress &address, quint16 port)
{
    return address.toString() + u'|' + QString::number(port);
}

// Covers the statuses answerHttp is called with here; any other code would get the text "Error".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 400:
        return "Bad Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

} // namespace

class RelayServer::Output : public RelayOutput
{
public:
    explicit Output(RelayServer &server) : m_server(server) { }

    void send(quint64 conn, const QString &text) override
    {
        // Ids that Cluster::isRemote marks belong to another node; without a cluster such frames
        // are discarded.
        if (Cluster::isRemote(conn)) {
            if (m_server.m_cluster)
                m_server.m_cluster->sendRemote(conn, text);
            return;
        }
        const auto it = m_server.m_peers.find(conn);
        // Nothing more is queued once a close was asked for or a drop was decided.
        if (it == m_server.m_peers.end() || it->second.closingSince >= 0
            || !it->second.dropReason.isEmpty())
            return;
        QWebSocket *socket = it->second.socket;
        const RelayLimits &limits = m_server.m_options.limits;
        // Room for one frame of the largest kind on top of the limit, so a welcome to a slow
        // reader fits; past that the receiver cannot be keeping up, and memory stays bounded.
        const qint64 unsent = socket->bytesToWrite();
        // With unsentBytes 1000 and hostFrameBytes 200, a send is refused once more than 1200
        // bytes are waiting.
        if (unsent > limits.unsentBytes + limits.hostFrameBytes) {
            it->second.dropReason = "backpressure";
            // dropPeer calls feedClosed, which reaches the relay; deferring it keeps the
            // RelayOutput rule that sends never call back into the relay, and the dropReason set
            // just above makes later sends skip this peer.
            QTimer::singleShot(0, &m_server, [server = &m_server, conn] {
                server->dropPeer(conn, "backpressure");
            });
            return;
        }
        // The stall clock starts when data starts waiting, not at the last write long ago.
        if (unsent == 0)
            it->second.lastWritten = m_server.now();
        const qint64 sent = socket->sendTextMessage(text);
        RelayMetrics &metrics = m_server.m_relay.metrics();
        ++metrics.framesOut;
        // A negative return is clamped so the byte counter never goes down.
        metrics.bytesOut += quint64(std::max<qint64>(sent, 0));
    }

    void close(quint64 conn) override
    {
        if (Cluster::isRemote(conn)) {
            if (m_server.m_cluster)
                m_server.m_cluster->closeRemote(conn);
            return;
        }
        const auto it = m_server.m_peers.find(conn);
        if (it == m_server.m_peers.end() || it->second.closingSince >= 0)
            return;
        // Marks the peer so send() skips it and sweep drops it as "close-timeout" if the peer has
        // not finished closing within CloseGraceMs.
        it->second.closingSince = m_server.now();
        // Later, so that a socket that closes at once does not report back into the relay
        // while it is still acting.
        QTimer::singleShot(0, it->second.socket, [socket = it->second.socket] { socket->close(); });
    }

private:
    RelayServer &m_server;
};

RelayServer::RelayServer(const Options &options, Relay::Log log, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_log(log),
      m_output(std::make_unique<Output>(*this)),
      m_relay(
          options.limits, *m_output, [this] { return now(); }, std::move(log))
{
    m_clock.start();
    // Frames the cluster delivers or closes it asks for go through the same Output, with the same
    // closing and backpressure checks as the relay's own.
    if (m_options.cluster) {
        m_cluster = std::make_unique<Cluster>(*m_options.cluster, m_relay, m_options.limits, m_log);
        connect(m_cluster.get(), &Cluster::deliver, this,
                [this](quint64 conn, const QString &text) { m_output->send(conn, text); });
        connect(m_cluster.get(), &Cluster::closeLocal, this,
                [this](quint64 conn) { m_output->close(conn); });
    }
    if (m_options.tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*m_options.tls);
        // The TLS handshake gets the same time budget as the request head.
        ssl->setHandshakeTimeout(int(m_options.limits.headTimeoutMs));
        m_tcp = std::move(ssl);
    } else {
        m_tcp = std::make_unique<QTcpServer>();
    }
    m_tcp->setListenBacklogSize(1024);
    connect(m_tcp.get(), &QTcpServer::pendingConnectionAvailable, this,
            &RelayServer::onTcpConnection);

    // TLS, when used, is already undone by the QSslSocket the upgrade arrives on.
    m_ws =
        std::make_unique<QWebSocketServer>(u"tessarine-server"_s, QWebSocketServer::NonSecureMode);
    // Every socket handed over has already been admitted and counted, so the WebSocket server is
    // given no pending count of its own to refuse it under.
    m_ws->setMaxPendingConnections(std::numeric_limits<int>::max());
    m_ws->setHandshakeTimeout(int(m_options.limits.headTimeoutMs));
    connect(m_ws.get(), &QWebSocketServer::newConnection, this, &RelayServer::onWebSocket);

    const RelayLimits &l = m_options.limits;
    const qint64 shortest = std::min({l.pingIntervalMs, l.idleTimeoutMs, l.resumeWindowMs});
    // A quarter of the shortest timeout, held between 10 and 1000 ms; for example a shortest of
    // 20000 gives 1000 and a shortest of 200 gives 50.
    m_sweep.setInterval(int(std::clamp<qint64>(shortest / 4, 10, 1000)));
    connect(&m_sweep, &QTimer::timeout, this, &RelayServer::sweep);
}

// The cluster goes before the peers, while the relay and sockets it may use still exist.
RelayServer::~RelayServer()
{
    m_sweep.stop();
    m_cluster.reset();
    // The sockets report their end to this object; cut them off before its members go.
    for (QTcpSocket *socket : m_socketIp.keys())
        QObject::disconnect(socket, nullptr, this, nullptr);
    for (auto &[id, peer] : m_peers) {
        QObject::disconnect(peer.socket, nullptr, this, nullptr);
        // Peers were unparented on accept, so nothing else deletes them.
        delete peer.socket;
    }
    m_peers.clear();
    m_ws.reset();
    m_tcp.reset();
}

bool RelayServer::listen(QString *error)
{
    if (m_tcp->listen(m_options.address, m_options.port)) {
        // The sweep and the cluster start only once the port is bound.
        m_sweep.start();
        if (m_cluster)
            m_cluster->start();
        return true;
    }
    if (error)
        *error = m_tcp->errorString();
    return false;
}

quint16 RelayServer::port() const
{
    return m_tcp->serverPort();
}

QByteArray RelayServer::metricsText() const
{
    RelayMetrics::Gauges gauges = m_relay.gauges();
    // Counts sockets in every stage, not only those the relay knows.
    gauges.connections = m_socketIp.size() + m_handoffs.size() + qsizetype(m_peers.size());
    // metrics() has no const overload, hence the cast.
    QByteArray text = const_cast<Relay &>(m_relay).metrics().text(gauges);
    if (m_cluster) {
        text += "# HELP tessarine_cluster_redis_up Whether this node reaches Redis.\n"
                "# TYPE tessarine_cluster_redis_up gauge\n"
                "tessarine_cluster_redis_up "
            + QByteArray(m_cluster->redisUp() ? "1" : "0")
            + "\n# HELP tessarine_cluster_rooms Rooms on every node, as Redis counts them.\n"
              "# TYPE tessarine_cluster_rooms gauge\n"
              "tessarine_cluster_rooms "
            + QByteArray::number(m_cluster->clusterRooms()) + '\n';
    }
    return text;
}

QByteArray RelayServer::healthText() const
{
    // The node serves either way (games on it go on), so a load balancer keeps sending it
    // players; whether Redis answers is for monitoring.
    if (!m_cluster)
        return "ok\n";
    return m_cluster->redisUp() ? QByteArray("ok\nredis reachable\n")
                                : QByteArray("ok\nredis unreachable\n");
}

void RelayServer::feedOpen(quint64 id, const Relay::Connect &connect)
{
    // With a cluster every event passes through it, and it decides what reaches the relay.
    if (m_cluster)
        m_cluster->opened(id, connect);
    else
        m_relay.open(id, connect);
}

void RelayServer::feedText(quint64 id, const QString &text)
{
    if (m_cluster)
        m_cluster->text(id, text);
    else
        m_relay.text(id, text);
}

void RelayServer::feedBinary(quint64 id, qint64 bytes)
{
    if (m_cluster)
        m_cluster->binary(id, bytes);
    else
        m_relay.binary(id, bytes);
}

void RelayServer::feedClosed(quint64 id)
{
    if (m_cluster)
        m_cluster->closed(id);
    else
        m_relay.closed(id);
}

// A connection counts against its address from accept until its socket is gone: while its
// request head is read (m_socketIp), while the WebSocket handshake runs (m_handoffs) and as a
// peer (m_peers).
void RelayServer::countIp(QTcpSocket *socket, const QString &ip)
{
    // A socket is counted again when a forwarded address replaces its peer address; its old
    // address is uncounted first, so each socket counts once.
    const auto old = m_socketIp.constFind(socket);
    if (old != m_socketIp.constEnd())
        uncountIp(*old);
    m_socketIp.insert(socket, ip);
    ++m_perIp[ip];
}

void RelayServer::uncountIp(const QString &ip)
{
    // Entries are removed at zero so the map holds only addresses with live connections.
    if (--m_perIp[ip] <= 0)
        m_perIp.remove(ip);
}

// ---- Plain connections and their request head ----

void RelayServer::onTcpConnection()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        const QString ip = addressText(socket->peerAddress());
        countIp(socket, ip);
        m_pending.insert(socket, {ip, now()});
        // Caps buffering at the head limit, so the peek in onHead cannot grow past it.
        socket->setReadBufferSize(m_options.limits.headBytes);
        // Every end of a socket still in the head stage passes through here, whether answered,
        // aborted or disconnected, and uncounts it.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            uncountIp(m_socketIp.take(socket));
            m_pending.remove(socket);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onHead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Handles bytes already buffered when the socket was taken, as no readyRead may follow for
        // them.
        if (socket->bytesAvailable() > 0)
            onHead(socket);
    }
}

void RelayServer::onHead(QTcpSocket *socket)
{
    // A socket already answered or handed over ignores further data.
    const auto pending = m_pending.find(socket);
    if (pending == m_pending.end())
        return;
    const qint64 maxHead = m_options.limits.headBytes;
    // Peeked, not read, so the head stays in the socket for the WebSocket server's own handshake.
    const QByteArray peek = socket->peek(maxHead);
    const qsizetype end = peek.indexOf("\r\n\r\n");
    if (end < 0) {
        // Only a full buffer with no blank line is refused; a shorter head waits for more data or
        // for the sweep's head timeout.
        if (peek.size() >= maxHead) {
            m_pending.erase(pending);
            answerHttp(socket, 431, "text/plain", "The request head is too large.\n");
        }
        return;
    }
    QString ip = pending->ip;
    m_pending.erase(pending);

    // Split on LF only; trimming each line later drops the CR.
    const QList<QByteArray> lines = peek.left(end).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    // The request line must be exactly method, target and version, with a target starting with
    // '/'.
    if (request.size() != 3 || !request[1].startsWith('/')) {
        answerHttp(socket, 400, "text/plain", "Bad request.\n");
        return;
    }
    bool upgrade = false;
    bool host = false;
    QByteArray version;
    QByteArray key;
    QByteArray forwarded;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value.toLower().contains("websocket");
        else if (name == "x-forwarded-for")
            forwarded = value;
        else if (name == "host")
            host = !value.isEmpty();
        else if (name == "sec-websocket-version")
            version = value;
        else if (name == "sec-websocket-key")
            key = value;
    }
    // The header is read only behind a configured proxy; for "a, b, c" the address counted becomes
    // c.
    if (m_options.trustProxy && !forwarded.isEmpty()) {
        // The proxy appends the address it saw; earlier entries are the client's own claims.
        QHostAddress address;
        if (address.setAddress(QString::fromLatin1(forwarded.split(',').last().trimmed()))) {
            ip = addressText(address);
            countIp(socket, ip);
        }
    }
    const QByteArray target = request[1];
    const qsizetype question = target.indexOf('?');
    // The path is percent-decoded for matching, while the query is passed on raw.
    const QString path =
        QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
    const QString query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
    // The count already includes this socket: with connectionsPerIp 4, the fifth open connection
    // gives 5 > 4.
    const bool overLimit = m_perIp.value(ip) > m_options.limits.connectionsPerIp;

    // Only an upgrade the WebSocket server will accept is handed over: it says nothing about
    // one it turns away, so such a socket could not be accounted for.
    const bool handshake = request[0] == "GET" && request[2] == "HTTP/1.1" && host
        && version == "13" && QByteArray::fromBase64(key).size() == 16;
    // An upgrade over the address limit is still handed over, with overIpLimit set, so the relay
    // can refuse it with its own frame.
    if (upgrade && handshake && Relay::roleOf(path) != Relay::Role::None) {
        // From here the socket belongs to the WebSocket server, which cuts every connection to
        // its signals; the count moves to the handoff and then to the peer.
        QObject::disconnect(socket, nullptr, this, nullptr);
        // Without this, a disconnect would delete a socket the WebSocket server now owns.
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
        // Removed without uncounting: the count now belongs to the handoff, and the destroyed
        // handler that would uncount it was disconnected above.
        m_socketIp.remove(socket);
        // Zero lifts the head-size cap; WebSocket frames are limited by the frame sizes instead.
        socket->setReadBufferSize(0);
        m_handoffs.insert(peerKey(socket->peerAddress(), socket->peerPort()),
                          {ip, path, query, overLimit, now()});
        m_ws->handleConnection(socket);
        return;
    }
    ++m_relay.metrics().httpRequests;
    if (overLimit) {
        ++m_relay.metrics().refusals["ip-connections"];
        answerHttp(socket, 429, "text/plain", "Too many connections from your address.\n");
    } else if (request[0] != "GET" && request[0] != "HEAD") {
        answerHttp(socket, 405, "text/plain", "Only GET is served here.\n");
    } else if (request[0] == "HEAD") {
        // Same head as GET, no body: health checkers often ask this way.
        const std::optional<TvFile> tv = tvFile(path);
        const QByteArray body = path == u"/healthz" ? healthText()
            : path == u"/metrics"                   ? metricsText()
            : tv                                    ? tv->body
                                                    : QByteArray();
        // A HEAD gets 200 when GET would have a body and 404 otherwise, with that body's length
        // but no body.
        answerHttp(socket, body.isEmpty() ? 404 : 200, tv ? tv->type : "text/plain", body, false,
                   tv ? tv->headers : QByteArray());
    } else if (path == u"/healthz") {
        answerHttp(socket, 200, "text/plain", healthText());
    } else if (path == u"/metrics") {
        answerHttp(socket, 200, "text/plain; version=0.0.4", metricsText());
    } else if (const std::optional<TvFile> tv = tvFile(path)) {
        answerHttp(socket, 200, tv->type, tv->body, true, tv->headers);
    } else {
        answerHttp(socket, 404, "text/plain", "Not found.\n");
    }
}

void RelayServer::answerHttp(QTcpSocket *socket, int status, const QByteArray &type,
                             const QByteArray &body, bool withBody, const QByteArray &headers)
{
    // Content-Length always comes from the body, so a HEAD answer reports the length GET would
    // send.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                  + "\r\nContent-Type: " + type
                  + "\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nCache-Control: no-store\r\nConnection: close\r\n" + headers + "\r\n"
                  + (withBody ? body : QByteArray()));
    // Waits for the answer to be written; the disconnected signal then deletes the socket.
    socket->disconnectFromHost();
}

// ---- WebSocket peers ----

void RelayServer::onWebSocket()
{
    while (QWebSocket *socket = m_ws->nextPendingConnection()) {
        // The peer map owns the socket from here; the disconnected handler or the destructor
        // deletes it.
        socket->setParent(nullptr);
        const auto handoff =
            m_handoffs.constFind(peerKey(socket->peerAddress(), socket->peerPort()));
        // The sweep already expired and uncounted this handoff, so the connection is cut rather
        // than admitted uncounted.
        if (handoff == m_handoffs.constEnd()) {
            // Its handoff has expired and was uncounted: too late.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const Handoff h = *handoff;
        m_handoffs.erase(handoff);
        const quint64 id = m_nextId++;
        const qint64 frame = Relay::roleOf(h.path) == Relay::Role::Host
            ? m_options.limits.hostFrameBytes
            : m_options.limits.joinerFrameBytes;
        socket->setMaxAllowedIncomingFrameSize(quint64(frame));
        // Both limits are set so a message split over fragments cannot exceed one frame's limit
        // either.
        socket->setMaxAllowedIncomingMessageSize(quint64(frame));
        const qint64 t = now();
        // The times start at acceptance, so idle, ping and stall checks count from now; -1 means
        // no close has been asked for.
        m_peers.emplace(id, Peer {socket, t, t, t, -1, {}, h.ip});

        // Any frame or pong counts as hearing from the peer and holds off the sweep's idle drop.
        const auto heard = [this, id] {
            if (const auto it = m_peers.find(id); it != m_peers.end())
                it->second.lastHeard = now();
        };
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id, heard](const QString &m) {
                    heard();
                    feedText(id, m);
                });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id, heard](const QByteArray &m) {
                    heard();
                    feedBinary(id, m.size());
                });
        connect(socket, &QWebSocket::pong, this, heard);
        // Write progress restarts the stall clock the sweep uses for backpressure.
        connect(socket, &QWebSocket::bytesWritten, this, [this, id] {
            if (const auto it = m_peers.find(id); it != m_peers.end())
                it->second.lastWritten = now();
        });
        // This is the only place a peer is forgotten; it is erased before feedClosed, so sends the
        // relay makes in response find no peer and are skipped.
        connect(socket, &QWebSocket::disconnected, this, [this, id] {
            const auto it = m_peers.find(id);
            if (it == m_peers.end())
                return;
            QWebSocket *gone = it->second.socket;
            // A close for an oversized frame that this side did not start itself is counted as a
            // too-big drop.
            if (it->second.dropReason.isEmpty()
                && gone->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
                ++m_relay.metrics().drops["too-big"];
                if (m_log)
                    m_log(u"dropped %1 (too-big)"_s.arg(it->second.ip));
            }
            uncountIp(it->second.ip);
            m_peers.erase(it);
            feedClosed(id);
            // Deleted later because this runs inside the socket's own signal.
            gone->deleteLater();
        });
        // Fed last, after the peer is stored and its handlers connected, so the relay's first send
        // finds it.
        feedOpen(id, {h.ip, h.path, h.query, h.overIpLimit});
    }
}

void RelayServer::dropPeer(quint64 id, const QByteArray &reason)
{
    const auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    // Set first so Output skips this peer while the relay reacts to feedClosed below.
    it->second.dropReason = reason;
    ++m_relay.metrics().drops[reason];
    if (m_log)
        m_log(u"dropped %1 (%2)"_s.arg(it->second.ip, QString::fromLatin1(reason)));
    feedClosed(id);
    // abort() reports the end at once; the disconnected handler then forgets the peer.
    it->second.socket->abort();
}

void RelayServer::sweep()
{
    const qint64 t = now();
    const RelayLimits &l = m_options.limits;
    QList<QTcpSocket *> stale;
    // Stale heads are collected first and aborted after, as erasing while iterating would
    // invalidate the iteration.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (t - it->since >= l.headTimeoutMs)
            stale.append(it.key());
    for (QTcpSocket *socket : std::as_const(stale)) {
        m_pending.remove(socket);
        socket->abort();
    }
    for (auto it = m_handoffs.begin(); it != m_handoffs.end();) {
        if (t - it->since >= l.headTimeoutMs) {
            // Uncounting here also makes a late QWebSocket for this key be aborted in onWebSocket.
            uncountIp(it->ip);
            it = m_handoffs.erase(it);
        } else {
            ++it;
        }
    }

    // Collected and dropped after the loop, because each abort runs the disconnected handler,
    // which erases from m_peers.
    QList<std::pair<quint64, QByteArray>> drops;
    for (auto &[id, peer] : m_peers) {
        if (!peer.dropReason.isEmpty())
            continue;
        // A closing peer is judged only by the close grace; the others by idleness, then stall,
        // and only a peer with neither is pinged.
        if (peer.closingSince >= 0) {
            if (t - peer.closingSince >= CloseGraceMs)
                drops.append({id, "close-timeout"});
        } else if (t - peer.lastHeard >= l.idleTimeoutMs) {
            drops.append({id, "idle"});
        } else if (peer.socket->bytesToWrite() > l.unsentBytes && t - peer.lastWritten >= StallMs) {
            drops.append({id, "backpressure"});
        } else if (t - peer.lastPing >= l.pingIntervalMs) {
            peer.socket->ping();
            peer.lastPing = t;
        }
    }
    for (const auto &[id, reason] : std::as_const(drops))
        dropPeer(id, reason);
    // The relay's own expiries run after this sweep's drops.
    m_relay.tick();
}

} // namespace tessarine
