/*
 * Runs the host side of a shared game, reaching peers along two paths. On the first, a local TCP
 * server peeks each HTTP request head and either hands WebSocket upgrades to a QWebSocketServer as
 * DirectLinks or answers with a small JSON description. On the second, a relay Wire delivers
 * joiners as RelayLinks keyed by their cid. Every link's first frame goes through onHello, which
 * checks version, removal, wrong-code rate, code and capacity before adding the link to m_links;
 * later frames apply edits or presence and are rebroadcast. The relay room is awaited through
 * per-wire gates in m_roomWaits and resumed with backoff when the connection drops.
 */
#include "core/net/hostsession.h"

#include "core/game/game.h"
#include "core/net/playernames.h"
#include "core/puzzle/cleantext.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

/// The largest request head the local server reads before it answers or upgrades.
constexpr qsizetype MaxRequestHead = 8192;
/// A peer's frame may not exceed MaxPeerFrame UTF-16 units; in UTF-8 that is at most three bytes
/// each, so a larger message can be refused before it is held in memory.
constexpr qint64 MaxPeerMessageBytes = MaxPeerFrame * 3 + 16;
/// Relay frames to the host carry a joiner's frame and a little more.
constexpr qint64 MaxRelayMessageBytes = MaxPeerMessageBytes + 1024;

// Accepts exactly 24 characters, each a lowercase hex digit; an uppercase letter or any other
// length makes the token unusable for resuming.
bool isResumeToken(const QString &text)
{
    if (text.size() != 24)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// A function-local static timer starts on the first call, so values count milliseconds since that
// call; only differences between them mean anything, which is all the wrong-code window needs.
qint64 steadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

// ---- Links ----

DirectLink::DirectLink(QWebSocket *socket) : m_socket(socket) { }

// Signals are cut first so the disconnected signal that abort can raise reaches no session handler
// while the link is being destroyed; deleteLater allows destruction from inside one of the
// socket's own signals.
DirectLink::~DirectLink()
{
    m_socket->disconnect();
    m_socket->abort();
    m_socket->deleteLater();
}

void DirectLink::send(const QString &text)
{
    // Frames to a socket that is not connected are dropped silently.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendTextMessage(text);
}

void DirectLink::close()
{
    m_socket->close();
}

RelayLink::RelayLink(HostSession *host, QString cid) : cid(std::move(cid)), m_host(host) { }

// The joiner's frame travels as the data of a "to" frame naming its cid; it is lost if the relay
// is not connected, because sendToRelay drops it then.
void RelayLink::send(const QString &text)
{
    m_host->sendToRelay(
        Json {{"t", "to"}, {"cid", cid.toStdString()}, {"data", text.toStdString()}});
}

void RelayLink::close()
{
    // Asks the relay to cut the joiner off; the RelayLink itself is removed only when the relay
    // later reports "close" for that cid.
    m_host->sendToRelay(Json {{"t", "kick"}, {"cid", cid.toStdString()}});
}

// ---- Construction ----

HostSession::HostSession(Options options, QObject *parent)
    : Session(parent),
      m_options(std::move(options)),
      m_requireCode(m_options.global || m_options.requireCode),
      m_code(QString::number(QRandomGenerator::system()->bounded(1000, 10000))),
      m_gameId(randomId())
{
    // Tests can inject a clock; otherwise the monotonic steadyMs is used. The code built above is
    // a four-digit number from 1000 to 9999.
    if (!m_options.clock)
        m_options.clock = steadyMs;
    m_myId = u"host"_s;
    // The host is always the first player; color & 7 keeps the color in 0..7, so 13 becomes 5.
    m_players.append(
        Player {u"host"_s, cleanName(m_options.name), m_options.color & 7, true, -1, true});
}

HostSession::~HostSession()
{
    m_announcer.stop();
    // Waits for a room frame end once this session is gone, so they can see that it is.
    for (auto &[wire, wait] : m_roomWaits) {
        // The finish is queued, so coroutines waiting in awaitRoom resume after this destructor
        // has run; their QPointer is then null and they return without touching the session.
        QMetaObject::invokeMethod(
            wait.gate.get(), [gate = wait.gate] { gate->finish(); }, Qt::QueuedConnection);
    }
    m_roomWaits.clear();
    m_links.clear();
    m_relayLinks.clear();
    m_directLinks.clear();
}

QCoro::Task<> HostSession::start()
{
    // With neither global nor lan set nothing opens, and only local play on the host's screens
    // remains.
    if (m_options.global)
        co_await startGlobal();
    else if (m_options.lan)
        startLocal();
}

int HostSession::port() const
{
    // Reports 0 while there is no listening server, before startLocal or after close.
    return m_server && m_server->isListening() ? int(m_server->serverPort()) : 0;
}

bool HostSession::relayConnected() const
{
    return m_relay && m_relay->isOpen();
}

qint64 HostSession::now() const
{
    return m_options.clock();
}

// ---- Local Wi-Fi ----

void HostSession::startLocal()
{
    m_server = new QTcpServer(this);
    // Port 0 lets the system choose a free port. On failure the server is discarded, so port()
    // stays 0 and the error is left for startError().
    if (!m_server->listen(m_options.listenAddress, 0)) {
        m_startError = u"Could not start hosting: "_s + m_server->errorString();
        delete m_server;
        m_server = nullptr;
        notifyListeners();
        return;
    }
    // The server only performs the WebSocket handshake; connections come from our own listener.
    m_sockets = new QWebSocketServer(u"Tessarine"_s, QWebSocketServer::NonSecureMode, this);
    // Upgraded sockets come back through onUpgraded after handleConnection in onRequestHead.
    connect(m_sockets, &QWebSocketServer::newConnection, this, &HostSession::onUpgraded);
    connect(m_server, &QTcpServer::newConnection, this, &HostSession::onNewConnection);
    m_addresses = localAddresses();
    // The announcer is given a callback, not a snapshot, so every announcement shows the current
    // player count, port and code setting.
    m_announcer.start([this] { return announcement(); });
    notifyListeners();
}

Json HostSession::announcement() const
{
    return Json {{"id", m_gameId.toStdString()},
                 {"host", hostName().toStdString()},
                 {"title", m_options.title.toStdString()},
                 {"port", port()},
                 {"players", int(m_players.size())},
                 {"code", m_requireCode},
                 {"color", m_players.isEmpty() ? 0 : m_players.first().color}};
}

void HostSession::onNewConnection()
{
    // One newConnection signal can stand for several sockets, so the queue is drained.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // A request head that never completes must not hold the connection open.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        deadline->start(m_options.timings.answer);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestHead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HostSession::onRequestHead(QTcpSocket *socket)
{
    // Peek leaves the bytes in the socket, so the WebSocket server can read the whole request
    // itself after the handoff. This runs on every readyRead until a blank line ends the head.
    const QByteArray head = socket->peek(MaxRequestHead);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // A head that reaches 8192 bytes without its blank line is dropped instead of buffered
        // further.
        if (head.size() >= MaxRequestHead)
            socket->abort();
        return;
    }
    // Once the head is complete, the readyRead handler and the deadline timer must go, or the
    // timer could later abort a socket that has become a WebSocket.
    socket->disconnect(this);
    for (QTimer *timer : socket->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
        timer->deleteLater();

    const QHostAddress peer = socket->peerAddress();
    // Only peers on the local network are served; others get a 403 with no body.
    if (peer.isNull() || !isLocalNetwork(peer)) {
        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    bool upgrade = false;
    // Header names and values are compared trimmed and lowercased, so "UPGRADE: WebSocket\r"
    // counts; the request line has no header name of "upgrade" and never matches.
    for (const QByteArray &line : head.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "upgrade"
            && line.mid(colon + 1).trimmed().toLower() == "websocket")
            upgrade = true;
    }
    // Without a WebSocket server, an upgrade request falls through to the JSON description.
    if (upgrade && m_sockets) {
        m_sockets->handleConnection(socket);
        return;
    }
    // The replace error handler turns invalid UTF-8 in the title or host name into replacement
    // characters instead of throwing while serializing.
    const QByteArray body = QByteArray::fromStdString(Json {
        {"app", "tessarine"},
        {"title", m_options.title.toStdString()},
        {"host", hostName().toStdString()},
        {"code", m_requireCode}}.dump(-1, ' ', false, Json::error_handler_t::replace));
    // The head was only peeked so far; it is consumed before the response is written.
    socket->read(end + 4);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void HostSession::onUpgraded()
{
    while (m_sockets && m_sockets->hasPendingConnections()) {
        QWebSocket *socket = m_sockets->nextPendingConnection();
        // After close() no new peer is taken, even one whose upgrade was already under way.
        if (m_closed) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket leaves the server's ownership; from here the DirectLink deletes it.
        socket->setParent(nullptr);
        socket->setMaxAllowedIncomingMessageSize(quint64(MaxPeerMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(MaxPeerMessageBytes));
        // Limits are set in bytes, sized so that any frame within MaxPeerFrame UTF-16 units fits.
        keepPinging(socket);
        auto link = std::make_shared<DirectLink>(socket);
        link->origin = plainAddress(socket->peerAddress()).toString();
        m_directLinks.append(link);
        // The handlers capture a weak pointer, so they keep no link alive; once the link is gone
        // from every list, late signals find nothing and do nothing.
        const std::weak_ptr<Link> weak = link;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, weak](const QString &text) {
            if (const std::shared_ptr<Link> l = weak.lock())
                onLinkMessage(l, text);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, weak] {
            const std::shared_ptr<Link> l = weak.lock();
            if (!l)
                return;
            onLinkClosed(l);
            // The link leaves m_directLinks only after onLinkClosed has removed it as a player, so
            // it stays alive for that call.
            m_directLinks.removeIf([&l](const auto &d) { return d == l; });
        });
    }
}

// ---- Messages from peers ----

void HostSession::onLinkMessage(const std::shared_ptr<Link> &link, const QString &text)
{
    if (m_closed)
        return;
    // Oversized frames end the link, but frames that fail to decode are only ignored.
    if (text.size() > MaxPeerFrame) {
        link->close();
        return;
    }
    const std::optional<Json> message = decode(text);
    if (!message)
        return;
    if (!link->playerId.isEmpty()) {
        // Admitted spectators only watch; anything they send is ignored.
        if (m_spectators.contains(link->playerId))
            return;
        const QString type = typeOf(*message);
        if (type == u"edit"_s) {
            // applyEdit returns nothing for an edit it rejects; an accepted edit goes back to
            // every link, the sender included.
            if (const std::optional<CellEdit> edit = applyEdit(*message)) {
                broadcast(editMessage(*edit, link->playerId));
                Q_EMIT edited(*edit, link->playerId);
            }
        } else if (type == u"presence"_s) {
            Player *p = findPlayer(link->playerId);
            const std::optional<int> cursor = cursorOf(*message);
            if (!p || !cursor)
                return;
            p->cursor = *cursor;
            p->across = boolOr(*message, "across", true);
            // Presence goes to everyone except its sender, who already knows its own cursor.
            broadcast(presenceMessage(link->playerId, p->cursor, p->across), link->playerId);
            notifyListeners();
        }
        return;
    }
    // A link that is not yet admitted must open with an accepted hello; otherwise it is closed,
    // after any refusal onHello already sent.
    link->playerId = onHello(link, *message);
    if (link->playerId.isEmpty())
        link->close();
}

void HostSession::refuse(const std::shared_ptr<Link> &link, const QString &reason)
{
    link->send(encode(refusedMessage(reason)));
}

QString HostSession::onHello(const std::shared_ptr<Link> &link, const Json &message)
{
    // The checks run in order: version, removal, wrong-code rate, relay openness, code, then
    // spectator or player capacity and game readiness.
    if (typeOf(message) != u"hello"_s)
        return {};
    const qint64 version = intIn(message, "v", 0, 65'536).value_or(0);
    if (const std::optional<QString> refusal = versionRefusal(version, m_options.siteName)) {
        refuse(link, *refusal);
        return {};
    }
    if (m_removed.contains(link->origin)) {
        refuse(link, u"The host removed you from this game."_s);
        return {};
    }
    // The entry is created by the lookup and stale attempts are pruned. With a 60 s window and now
    // at 100000 ms, attempts at 30000 and 50000 leave only 50000; five attempts still inside the
    // window refuse the hello.
    QList<qint64> &wrong = m_wrongCodes[link->origin];
    const qint64 windowStart = now() - qint64(m_options.timings.wrongCodeWindow.count());
    wrong.removeIf([windowStart](qint64 at) { return at <= windowStart; });
    if (wrong.size() >= 5) {
        refuse(link, u"Too many wrong codes. Wait a minute and try again."_s);
        return {};
    }
    if (wrong.isEmpty())
        m_wrongCodes.remove(link->origin);
    const bool spectator = boolOr(message, "spectator", false);
    // Through the relay only spectators may join a game that is not global, which is how a TV
    // watches a Wi-Fi or screen-only game.
    if (link->isRelay() && !m_options.global && !spectator) {
        refuse(link,
               m_options.lan ? u"This game is only open to players on the same Wi-Fi."_s
                             : u"This game isn't open to other players."_s);
        return {};
    }
    std::optional<QString> expected;
    // Relay links always need the room code, whatever m_requireCode says; direct links need the
    // local code only when it is required.
    if (link->isRelay())
        expected = m_roomCode;
    else if (m_requireCode)
        expected = m_code;
    if (expected) {
        const std::optional<QString> given = textOf(message, "code");
        // The given code is uppercased before comparing, so a lowercase entry matches an uppercase
        // room code; digits are unchanged.
        if (!given || given->toUpper() != *expected) {
            // The lookup recreates the entry erased above when this is the first wrong code in the
            // window.
            m_wrongCodes[link->origin].append(now());
            refuse(link, u"That code is not right. Check the code on the host's screen."_s);
            return {};
        }
    }
    if (spectator)
        return addSpectator(link);
    // Spectators were sent off before this check, so they count against MaxSpectators and not
    // against the player limit.
    if (m_players.size() >= MaxPlayers) {
        refuse(link, u"This game is full."_s);
        return {};
    }
    if (!game()) {
        refuse(link, u"The host isn't ready yet. Try again in a moment."_s);
        return {};
    }
    QString id;
    // The new id must clash with no player and no admitted link.
    do
        id = randomId(8);
    while (player(id) || linkOf(id));
    const auto name = message.find("name");
    // A missing name is passed on as a null Json for cleanName to handle; a missing or
    // out-of-range color becomes 0.
    m_players.append(Player {id, cleanName(name == message.end() ? Json() : *name),
                             int(intIn(message, "color", 0, 7).value_or(0)), false, -1, true});
    link->playerId = id;
    m_links.append(link);
    // The relay learns that the joiner was admitted only after every check has passed.
    if (const auto *relay = dynamic_cast<const RelayLink *>(link.get()))
        sendToRelay(Json {{"t", "admit"}, {"cid", relay->cid.toStdString()}});
    link->send(encode(welcome(id, false)));
    // The newcomer already has the player list in its welcome, so it is left out of this
    // broadcast.
    broadcastPlayers(id);
    notifyListeners();
    return id;
}

// Spectators get a "tv" prefix on their ids and are kept only in m_spectators, never in m_players,
// so no player list shows them.
QString HostSession::addSpectator(const std::shared_ptr<Link> &link)
{
    if (m_spectators.size() >= MaxSpectators) {
        refuse(link, u"Too many screens are already watching this game."_s);
        return {};
    }
    if (!game()) {
        refuse(link, u"The host isn't ready yet. Try again in a moment."_s);
        return {};
    }
    QString id;
    do
        id = u"tv"_s + randomId(6);
    while (m_spectators.contains(id));
    m_spectators.insert(id);
    link->playerId = id;
    m_links.append(link);
    if (const auto *relay = dynamic_cast<const RelayLink *>(link.get()))
        sendToRelay(Json {{"t", "admit"}, {"cid", relay->cid.toStdString()}});
    link->send(encode(welcome(id, true)));
    notifyListeners();
    return id;
}

// Dereferences game() without a check, so callers must first make sure it exists, as onHello and
// addSpectator do.
Json HostSession::welcome(const QString &id, bool spectator) const
{
    const Game &g = *game();
    Json message {{"t", "welcome"},
                  {"id", id.toStdString()},
                  {"puz", m_options.puzBytes.toBase64().toStdString()},
                  {"fill", fillJson(g.fill())},
                  {"marks", marksJson(g.marks())},
                  {"pencil", pencilJson(g.fill(), g.pencil())},
                  {"players", playersJson(m_players)},
                  {"assists", m_assists},
                  {"autocheck", m_autocheck},
                  {"elapsed", g.elapsedSeconds()}};
    if (spectator)
        message["spectator"] = true;
    return message;
}

void HostSession::onLinkClosed(const std::shared_ptr<Link> &link)
{
    // A link that never got through its hello has nothing to undo.
    if (link->playerId.isEmpty())
        return;
    // Removing a spectator changes no player list, so nothing is broadcast.
    if (m_spectators.remove(link->playerId)) {
        removeLink(link->playerId);
        notifyListeners();
        return;
    }
    // Returns when the player is already gone, for instance when removePlayer dropped them before
    // their socket's disconnected signal arrived.
    if (!player(link->playerId))
        return;
    m_players.removeIf([&link](const Player &p) { return p.id == link->playerId; });
    removeLink(link->playerId);
    broadcastPlayers();
    notifyListeners();
}

std::shared_ptr<Link> HostSession::linkOf(const QString &id) const
{
    for (const std::shared_ptr<Link> &link : m_links) {
        if (link->playerId == id)
            return link;
    }
    return nullptr;
}

void HostSession::removeLink(const QString &id)
{
    m_links.removeIf([&id](const std::shared_ptr<Link> &link) { return link->playerId == id; });
}

// ---- Sending ----

void HostSession::broadcast(const Json &message, const QString &except)
{
    // Direct links are each sent the text. All relay links share one "all" frame, and the excluded
    // joiner's cid goes in "except". With A direct and B and C relayed, excluding B sends A its
    // copy plus one frame marked except B; with only B relayed and excluded, no relay frame goes
    // out.
    const QString text = encode(message);
    bool relayReceivers = false;
    std::optional<QString> exceptCid;
    for (const std::shared_ptr<Link> &link : m_links) {
        const bool excluded = !except.isEmpty() && link->playerId == except;
        if (link->isRelay()) {
            if (excluded)
                exceptCid = static_cast<const RelayLink *>(link.get())->cid;
            else
                relayReceivers = true;
        } else if (!excluded) {
            link->send(text);
        }
    }
    if (relayReceivers) {
        Json frame {{"t", "all"}, {"data", text.toStdString()}};
        if (exceptCid)
            frame["except"] = exceptCid->toStdString();
        sendToRelay(frame);
    }
}

void HostSession::broadcastPlayers(const QString &except)
{
    broadcast(playersMessage(m_players), except);
}

void HostSession::sendToRelay(const Json &frame)
{
    // Frames are dropped while the relay is down, including during reconnection; resumed() sends a
    // full sync afterwards to make up for them.
    if (relayConnected())
        m_relay->add(encode(frame));
}

void HostSession::sendEdit(const CellEdit &edit)
{
    // Presence below has no closed check; broadcast then finds no links left after close() anyway.
    if (m_closed)
        return;
    broadcast(editMessage(edit, u"host"_s));
    Q_EMIT edited(edit, u"host"_s);
}

void HostSession::sendPresence(int cursor, bool across)
{
    broadcast(presenceMessage(u"host"_s, cursor, across));
    notifyListeners();
}

// ---- What the host's screens change ----

void HostSession::setAssists(bool assists, bool autocheck)
{
    m_assists = assists;
    m_autocheck = autocheck;
    broadcast(settingsMessage(assists, autocheck));
    notifyListeners();
}

void HostSession::setCodeRequired(bool value)
{
    // In Global mode a code stays required; relay links are checked against the room code either
    // way.
    if (m_options.global)
        return;
    m_requireCode = value;
    notifyListeners();
}

void HostSession::renameSelf(const QString &name, int color)
{
    // The host's entry is looked up by m_myId; the list goes to everyone because no peer has it
    // yet.
    if (Player *own = findPlayer(m_myId)) {
        own->name = cleanName(name);
        own->color = color & 7;
    }
    broadcastPlayers();
    notifyListeners();
}

void HostSession::removePlayer(const QString &id)
{
    const std::shared_ptr<Link> link = linkOf(id);
    // Only admitted peers can be removed, and never the host itself.
    if (!link || id == m_myId)
        return;
    // The end message is sent before close so the peer can show why. The origin ban then makes
    // onHello refuse any later hello from the same address or relay "who".
    link->send(encode(endMessage(u"The host removed you from the game."_s)));
    m_removed.insert(link->origin);
    link->close();
    m_spectators.remove(id);
    m_players.removeIf([&id](const Player &p) { return p.id == id; });
    removeLink(id);
    broadcastPlayers();
    notifyListeners();
}

void HostSession::close()
{
    // Repeated calls do nothing after the first.
    if (m_closed)
        return;
    m_closed = true;
    const QString end = encode(endMessage(hostName() + u" ended the game."_s));
    // The relay gets a single "end" frame that carries the end message for it to hand on.
    if (relayConnected())
        m_relay->add(encode(Json {{"t", "end"}, {"data", end.toStdString()}}));
    // Only admitted direct peers get the end message; sockets still before their hello are simply
    // closed.
    for (const std::shared_ptr<DirectLink> &link : m_directLinks) {
        if (!link->playerId.isEmpty())
            link->send(end);
    }
    m_announcer.stop();
    // Links are forgotten without telling the screens about each one: the game is over.
    const QList<std::shared_ptr<DirectLink>> direct = std::exchange(m_directLinks, {});
    for (const std::shared_ptr<DirectLink> &link : direct) {
        link->socket()->disconnect(this);
        link->close();
    }
    m_links.clear();
    m_relayLinks.clear();
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_sockets) {
        m_sockets->close();
        m_sockets->deleteLater();
        m_sockets = nullptr;
    }
    if (m_relay) {
        // The relay needs a moment to hand the end message on; the wire outlives the session.
        Wire *wire = m_relay.release();
        wire->disconnect(this);
        // The wire is owned by nobody but this timer's target; it closes and deletes itself after
        // relayCloseDelay.
        QTimer::singleShot(m_options.timings.relayCloseDelay, wire, [wire] {
            wire->close();
            wire->deleteLater();
        });
    }
    setEnded(u"Hosting stopped."_s);
    notifyListeners();
}

// ---- The relay ----

QCoro::Task<> HostSession::startGlobal()
{
    QPointer<HostSession> self(this);
    const QString error = co_await connectRelay();
    // The session may be destroyed while connecting; the QPointer catches that before any member
    // is touched.
    if (!self)
        co_return;
    if (!error.isEmpty())
        m_startError = error;
    notifyListeners();
}

// Returns an empty string on success and the text to show otherwise.
QCoro::Task<QString> HostSession::connectRelay()
{
    QPointer<HostSession> self(this);
    const QUrl url(m_options.relayUrl + u"/host?v="_s + QString::number(ProtocolVersion));
    std::unique_ptr<Wire> wire =
        co_await Wire::connect(url, m_options.timings.connect, MaxRelayMessageBytes);
    if (!self)
        co_return QString();
    // A session that was closed while the connection opened counts as a failure, and the new wire
    // is discarded.
    if (!wire || m_closed)
        co_return u"Could not reach the Tessarine server. Check your internet connection."_s;
    Wire *raw = wire.get();
    // m_relay is set before the room is awaited so joiner frames on this wire already count as
    // current.
    m_relay = std::move(wire);
    listenRelay(raw);
    std::optional<QString> refusal;
    const std::optional<Json> room = co_await awaitRoom(raw, &refusal);
    if (!self)
        co_return QString();
    // Success needs both a room frame and a room code; a room frame with no usable code, for
    // example one longer than 16 characters, is treated as failure.
    if (room && !m_roomCode.isEmpty())
        co_return QString();
    // The relay is dropped only if it is still this wire, since something else may have replaced
    // it meanwhile.
    if (m_relay.get() == raw)
        dropRelay();
    co_return refusal.value_or(
        u"The Tessarine server did not open a room. Try again in a moment."_s);
}

QCoro::Task<std::optional<Json>> HostSession::awaitRoom(Wire *wire, std::optional<QString> *refusal)
{
    QPointer<HostSession> self(this);
    // The lookup creates this wire's RoomWait. The gate is copied so it outlives the entry, which
    // the destructor may clear while this coroutine waits.
    const std::shared_ptr<WaitGate> gate = m_roomWaits[wire].gate;
    auto waiting = gate->wait(m_options.timings.answer);
    (void)co_await waiting;
    if (!self)
        co_return std::nullopt;
    const auto it = m_roomWaits.find(wire);
    // The entry is gone when the destructor cleared the waits, so nothing is reported.
    if (it == m_roomWaits.end())
        co_return std::nullopt;
    RoomWait wait = std::move(it->second);
    m_roomWaits.erase(it);
    *refusal = wait.refusal;
    co_return wait.room;
}

void HostSession::listenRelay(Wire *wire)
{
    connect(wire, &Wire::frame, this,
            [this, wire](const QString &text) { onRelayFrame(wire, text); });
    connect(wire, &Wire::ended, this, [this, wire] { onRelayEnded(wire); });
}

// Room and refusal frames are honoured on any wire so pending awaitRoom calls finish; joiner
// frames count only on the current relay and before close.
void HostSession::onRelayFrame(Wire *wire, const QString &text)
{
    const std::optional<Json> frame = decode(text);
    if (!frame)
        return;
    const QString type = typeOf(*frame);
    const auto wait = m_roomWaits.find(wire);
    if (type == u"room"_s) {
        const std::optional<QString> code = textOf(*frame, "code");
        // A room frame updates the code even when nobody waits for it; a code over 16 characters
        // is ignored. In Global mode the room code becomes the code shown to players.
        if (code && code->size() <= 16) {
            m_roomCode = *code;
            if (m_options.global)
                m_code = *code;
        }
        const std::optional<QString> resume = textOf(*frame, "resume");
        if (resume && isResumeToken(*resume))
            m_resumeToken = *resume;
        if (wait != m_roomWaits.end()) {
            wait->second.room = *frame;
            wait->second.gate->finish();
        }
        notifyListeners();
    } else if (type == u"refused"_s) {
        const std::optional<QString> reason = textOf(*frame, "reason");
        if (wait != m_roomWaits.end()) {
            // The relay's reason is trimmed by cleanText to at most 200 characters before it can
            // reach the screen.
            wait->second.refusal =
                reason ? cleanText(*reason, 200) : u"The Tessarine server turned this game away."_s;
            wait->second.gate->finish();
        }
    } else if (wire != m_relay.get() || m_closed) {
        // Joiner traffic counts only on the current connection.
    } else if (type == u"open"_s) {
        const std::optional<QString> cid = textOf(*frame, "cid");
        // A cid that is invalid or already open is ignored, so a repeated "open" cannot replace a
        // live link.
        if (!cid || !isValidId(*cid) || m_relayLinks.contains(*cid))
            return;
        auto link = std::make_shared<RelayLink>(this, *cid);
        const std::optional<QString> who = textOf(*frame, "who");
        // "who" names the origin for bans and wrong-code counts; when missing or over 32
        // characters, the cid stands in.
        link->origin = who && who->size() <= 32 ? *who : *cid;
        m_relayLinks.insert(*cid, link);
    } else if (type == u"from"_s) {
        const std::optional<QString> cid = textOf(*frame, "cid");
        const std::optional<QString> data = textOf(*frame, "data");
        // Data for an unknown cid is dropped.
        const auto link = cid ? m_relayLinks.value(*cid) : nullptr;
        if (link && data)
            onLinkMessage(link, *data);
    } else if (type == u"close"_s) {
        const std::optional<QString> cid = textOf(*frame, "cid");
        if (!cid)
            return;
        // take both finds and forgets the link, so a repeated "close" does nothing.
        const std::shared_ptr<RelayLink> link = m_relayLinks.take(*cid);
        if (link)
            onLinkClosed(link);
    }
}

void HostSession::onRelayEnded(Wire *wire)
{
    const auto wait = m_roomWaits.find(wire);
    // An attempt still awaiting its room owns this failure; awaitRoom then returns nothing, and
    // the caller drops the wire and reports.
    if (wait != m_roomWaits.end()) {
        // The attempt that opened this connection reports the failure itself.
        wait->second.closed = true;
        wait->second.gate->finish();
        return;
    }
    if (m_closed || m_relay.get() != wire)
        return;
    // Without a resume token and room code there is nothing to resume, and a loss during
    // reconnection is left to the running reconnect loop.
    if (m_resumeToken.isEmpty() || m_roomCode.isEmpty() || m_reconnecting) {
        relayLost();
        return;
    }
    // The returned task is not awaited; the reconnect runs on by itself.
    reconnect();
}

void HostSession::dropRelay()
{
    if (!m_relay)
        return;
    // The wire is cut from the session before closing, so its ended signal cannot re-enter
    // onRelayEnded.
    Wire *wire = m_relay.release();
    wire->disconnect(this);
    wire->close();
    wire->deleteLater();
}

void HostSession::relayLost()
{
    dropRelay();
    // In Global mode every joiner depended on the relay, so the game ends. Otherwise only relay
    // spectators are dropped, and the room is forgotten so that castCode opens a new one.
    if (m_options.global) {
        setEnded(u"Lost the connection to the Tessarine server, so the online game ended."_s, true);
    } else {
        const auto links = std::exchange(m_relayLinks, {});
        for (const std::shared_ptr<RelayLink> &link : links)
            onLinkClosed(link);
        m_roomCode.clear();
        m_resumeToken.clear();
    }
    notifyListeners();
}

QCoro::Task<> HostSession::reconnect()
{
    QPointer<HostSession> self(this);
    m_reconnecting = true;
    dropRelay();
    notifyListeners();
    QElapsedTimer elapsed;
    elapsed.start();
    const SessionTimings &timings = m_options.timings;
    // The wait doubles after each attempt and is clamped to maxRetryWait: with a first wait of 500
    // ms and a cap of 4 s, the waits run 500, 1000, 2000, 4000, 4000 ms. The deadline is checked
    // only before each sleep.
    std::chrono::milliseconds wait = timings.firstRetryWait;
    bool resumedOk = false;
    while (!m_closed && elapsed.elapsed() < timings.resumeFor.count()) {
        co_await QCoro::sleepFor(wait);
        if (!self || m_closed)
            co_return;
        wait = std::clamp(wait * 2, timings.firstRetryWait, timings.maxRetryWait);
        const QUrl url(m_options.relayUrl + u"/host?v="_s + QString::number(ProtocolVersion)
                       + u"&resume="_s + m_roomCode + u"."_s + m_resumeToken);
        std::unique_ptr<Wire> wire =
            co_await Wire::connect(url, timings.connect, MaxRelayMessageBytes);
        if (!self || m_closed)
            co_return;
        // A failed connection attempt is simply retried after the next wait.
        if (!wire)
            continue;
        Wire *raw = wire.get();
        m_relay = std::move(wire);
        listenRelay(raw);
        std::optional<QString> refusal;
        const std::optional<Json> room = co_await awaitRoom(raw, &refusal);
        if (!self || m_closed)
            co_return;
        // Only a room frame flagged as resumed on the still-current wire restores the old room; a
        // fresh room is dropped and retried, while a refusal stops the retries.
        if (room && boolOr(*room, "resumed", false) && m_relay.get() == raw) {
            resumed(*room);
            resumedOk = true;
            break;
        }
        if (m_relay.get() == raw)
            dropRelay();
        if (refusal)
            break;
    }
    if (resumedOk)
        co_return;
    // The flag is cleared before relayLost so castCode no longer treats the old room as live.
    m_reconnecting = false;
    if (!m_closed)
        relayLost();
}

void HostSession::resumed(const Json &room)
{
    // Joiners the relay no longer lists are closed; the rest keep their links, and any unlisted
    // cids are ignored.
    QSet<QString> present;
    const auto joiners = room.find("joiners");
    if (joiners != room.end() && joiners->is_array()) {
        for (const Json &cid : *joiners) {
            if (cid.is_string())
                present.insert(QString::fromStdString(cid.get<std::string>()));
        }
    }
    const QStringList known = m_relayLinks.keys();
    for (const QString &cid : known) {
        if (!present.contains(cid)) {
            const std::shared_ptr<RelayLink> link = m_relayLinks.take(cid);
            onLinkClosed(link);
        }
    }
    m_reconnecting = false;
    if (Game *g = game()) {
        // Frames sent during the outage were dropped, so every link gets the whole grid and player
        // list again.
        broadcast(Json {{"t", "sync"},
                        {"fill", fillJson(g->fill())},
                        {"marks", marksJson(g->marks())},
                        {"pencil", pencilJson(g->fill(), g->pencil())},
                        {"players", playersJson(m_players)}});
    }
    notifyListeners();
}

QCoro::Task<HostSession::CastCode> HostSession::castCode()
{
    QPointer<HostSession> self(this);
    // While the relay connection is being resumed the room, and its code, stay the same.
    if ((relayConnected() || m_reconnecting) && !m_roomCode.isEmpty())
        co_return CastCode {m_roomCode, {}};
    // Concurrent callers share one connection attempt: the first runs connectRelay, later ones
    // wait on its gate and read the same error.
    std::shared_ptr<PendingRoom> pending = m_pendingRoom;
    if (!pending) {
        pending = m_pendingRoom = std::make_shared<PendingRoom>();
        pending->error = co_await connectRelay();
        // The others hear of it even when the session ended meanwhile.
        pending->done.finish();
        if (!self)
            co_return CastCode {};
        // The pending request is forgotten after it finishes, so a call after a failure tries
        // again.
        m_pendingRoom.reset();
    } else {
        co_await pending->done.wait();
        if (!self)
            co_return CastCode {};
    }
    if (!pending->error.isEmpty())
        co_return CastCode {{}, pending->error};
    co_return CastCode {m_roomCode, {}};
}

} // namespace tessarine
