/*
 * Keeps the rooms of one relay. Hosts open rooms under a fresh code and receive a resume token.
 * Joiners enter by code and are announced to the host under a per-room cid, and frames pass
 * between them inside JSON envelopes. Conns live in m_conns and Rooms in m_rooms, keyed by code; a
 * Conn's room and a Room's host and joiners refer to each other and must change together. Every
 * frame and close goes out through RelayOutput, and every change to a room's host or members calls
 * the roomChanged hook. roomState and adoptRoom copy a room out and rebuild one from such a copy
 * with its host away.
 */
#include "server/relay.h"

#include "server/hostframe.h"
#include "server/secrets.h"

#include <QUrlQuery>
#include <algorithm>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

using ordered_json = nlohmann::ordered_json;

// A host must send exactly this version: a lower or missing one is told to update, a higher one
// that the server is too old.
constexpr int ProtocolVersion = 2;
// Codes are only ever 6 characters; anything longer is not worth looking up.
constexpr int MaxCodeLength = 16;
// Code collisions are rare while rooms are few against 31^6 codes; give up long before a loop
// could matter.
constexpr int CodeAttempts = 64;

QByteArray dump(const ordered_json &j)
{
    // Compact output. The replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
    return QByteArray::fromStdString(
        j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string utf8(const QString &s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

Relay::Relay(const RelayLimits &limits, RelayOutput &output, Clock clock, Log log)
    : m_limits(limits), m_output(output), m_clock(std::move(clock)), m_log(std::move(log))
{ }

// Only the exact path "/host" is a host. Any "/join/" prefix is a joiner, even with an empty code,
// which then simply misses.
Relay::Role Relay::roleOf(const QString &path)
{
    if (path == u"/host")
        return Role::Host;
    if (path.startsWith(u"/join/"))
        return Role::Joiner;
    return Role::None;
}

RelayMetrics::Gauges Relay::gauges() const
{
    RelayMetrics::Gauges g;
    g.rooms = m_rooms.size();
    // Rooms with no host connection count as away. Hosts and joiners count Conns by role,
    // including joiners rebuilt by adoptRoom.
    for (const Room &room : m_rooms)
        g.roomsAway += room.host == 0;
    for (const auto &[id, conn] : m_conns) {
        g.hosts += conn.role == Role::Host;
        g.joiners += conn.role == Role::Joiner;
    }
    return g;
}

void Relay::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

void Relay::send(quint64 conn, const QString &text)
{
    m_output.send(conn, text);
}

void Relay::sendJson(quint64 conn, const QByteArray &json)
{
    m_output.send(conn, QString::fromUtf8(json));
}

Relay::Room *Relay::roomOf(const Conn &conn)
{
    if (conn.room.isEmpty())
        return nullptr;
    const auto it = m_rooms.find(conn.room);
    return it == m_rooms.end() ? nullptr : &*it;
}

// ---- Opening ----

void Relay::open(quint64 id, const Connect &connect)
{
    // A repeated open for an id that is still known is ignored.
    if (m_conns.count(id))
        return;
    Conn &conn = m_conns[id];
    conn.ip = connect.ip;
    conn.role = roleOf(connect.path);
    // The bucket starts full at twice the sustained rate, for example 60 tokens for a joiner at 30
    // per second.
    conn.tokens = 2.0
        * (conn.role == Role::Host ? m_limits.hostFramesPerSecond : m_limits.joinerFramesPerSecond);
    conn.refilledAt = m_clock();
    const bool host = conn.role == Role::Host;
    if (conn.role == Role::None) {
        refuse(id, "bad-path", u"The Tessarine server has nothing at this address."_s);
    } else if (connect.overIpLimit) {
        refuse(id, "ip-connections",
               u"Too many connections come from your network. Close a game and try again."_s);
    } else if (host) {
        openHost(id, conn, connect.query);
    } else {
        // mid(6) strips the "/join/" prefix, leaving the code as typed.
        openJoiner(id, conn, connect.path.mid(6));
    }
}

void Relay::openHost(quint64 id, Conn &conn, const QString &query)
{
    const QUrlQuery q(query);
    bool ok = false;
    const int version = q.queryItemValue(u"v"_s).toInt(&ok);
    // A missing or non-numeric v fails toInt and is answered as too old.
    if (!ok || version < ProtocolVersion) {
        refuse(id, "version",
               u"Your copy of Tessarine is too old to play online. Update it and try again."_s);
        return;
    }
    if (version > ProtocolVersion) {
        refuse(id, "version",
               u"This Tessarine server is older than your copy of Tessarine and can't host its "
               "games yet."_s);
        return;
    }
    // Resuming skips the rooms-per-address check, because the room was already counted when it
    // opened.
    if (q.hasQueryItem(u"resume"_s)) {
        resumeHost(id, conn, q.queryItemValue(u"resume"_s, QUrl::FullyDecoded));
        return;
    }
    if (m_roomsByIp.value(conn.ip) >= m_limits.roomsPerIp) {
        refuse(id, "ip-rooms",
               u"Too many games are open from your network. End one and try again."_s);
        return;
    }
    QString code;
    // The hook's code is tried first, with a random code as fallback. A code already in use here
    // is cleared and retried, up to 64 times.
    for (int attempt = 0; attempt < CodeAttempts && code.isEmpty(); ++attempt) {
        code = m_hooks.newCode ? m_hooks.newCode() : QString();
        if (code.isEmpty())
            code = randomRoomCode();
        if (m_rooms.contains(code))
            code.clear();
    }
    if (code.isEmpty()) {
        refuse(id, "busy", u"The Tessarine server is busy. Try again in a moment."_s);
        return;
    }
    Room room;
    room.code = code;
    // Only the token's hash is kept; the token itself goes to the host once and is then forgotten.
    const QByteArray token = randomResumeToken();
    room.tokenHash = resumeTokenHash(token);
    room.hostIp = conn.ip;
    room.host = id;
    conn.room = code;
    m_rooms.insert(code, std::move(room));
    ++m_roomsByIp[conn.ip];
    ++m_metrics.roomsOpened;
    log(u"room %1 opened by %2"_s.arg(code, conn.ip));
    sendJson(
        id,
        dump(ordered_json {{"t", "room"}, {"code", utf8(code)}, {"resume", token.toStdString()}}));
    changed(code);
}

void Relay::resumeHost(quint64 id, Conn &conn, const QString &resume)
{
    const qsizetype dot = resume.indexOf(u'.');
    // Expects "CODE.token". Example: "abc123.xyz" gives dot 6, code "ABC123" and token "xyz". With
    // no dot, or a dot first, dot is at most 0 and the lookup is skipped, so the host is refused.
    const QString code = resume.left(std::max<qsizetype>(dot, 0)).toUpper();
    const QByteArray token = resume.mid(dot + 1).toLatin1();
    const auto it = dot > 0 && code.size() <= MaxCodeLength ? m_rooms.find(code) : m_rooms.end();
    // One answer for a gone room and a wrong token, so resuming cannot tell which codes live.
    if (it == m_rooms.end() || !sameSecret(it->tokenHash, resumeTokenHash(token))) {
        refuse(id, "resume",
               u"This game has ended on the Tessarine server, so it can't be picked up again."_s);
        return;
    }
    Room &room = *it;
    if (room.host != 0) {
        // The host saw its connection fail before the relay did: the new one takes over.
        const quint64 old = room.host;
        if (const auto o = m_conns.find(old); o != m_conns.end())
            m_conns.erase(o);
        ++m_metrics.drops["replaced"];
        m_output.close(old);
    }
    room.host = id;
    room.awayUntil = 0;
    conn.room = room.code;
    log(u"room %1 resumed by %2"_s.arg(room.code, conn.ip));
    // Every joiner is listed, admitted or not, so the host can rebuild its list of players.
    ordered_json joiners = ordered_json::array();
    for (const Joiner &j : room.joiners)
        joiners.push_back(utf8(j.cid));
    sendJson(id,
             dump(ordered_json {{"t", "room"},
                                {"code", utf8(room.code)},
                                {"resume", token.toStdString()},
                                {"resumed", true},
                                {"joiners", std::move(joiners)}}));
    const QString back = u"{\"t\":\"back\"}"_s;
    for (const Joiner &j : room.joiners)
        send(j.conn, back);
    changed(room.code);
}

void Relay::openJoiner(quint64 id, Conn &conn, const QString &rawCode)
{
    const QString code = rawCode.toUpper();
    // The guessing limit is checked before the lookup, so a limited address learns nothing even
    // with a right code.
    if (guessLimited(conn.ip)) {
        refuse(
            id, "code-guessing",
            u"Too many wrong codes were tried from your network. Wait a minute and try again."_s);
        return;
    }
    const auto it = code.size() <= MaxCodeLength ? m_rooms.find(code) : m_rooms.end();
    if (it == m_rooms.end()) {
        countMiss(conn.ip);
        refuse(id, "unknown-code",
               u"There's no game with that code. Check the code on the host's screen."_s);
        return;
    }
    Room &room = *it;
    // Refused without counting a miss, since the code is valid.
    if (room.host == 0) {
        // The host would not hear of this joiner, and a resume would not list it.
        refuse(id, "host-away", u"The host's connection dropped. Try again in a minute."_s);
        return;
    }
    if (qsizetype(room.joiners.size()) >= m_limits.joinersPerRoom) {
        refuse(id, "room-full", u"This game is full."_s);
        return;
    }
    conn.room = room.code;
    // The cid is "c" plus a base-36 counter: nextCid 35 gives "cz", and the next one "c10".
    conn.cid = u"c"_s + QString::number(room.nextCid++, 36);
    // A joiner starts unadmitted; the host hears "open" with its cid and address and decides
    // whether to admit it.
    room.joiners.push_back({conn.cid, id, false});
    log(u"room %1: %2 joined from %3"_s.arg(room.code, conn.cid, conn.ip));
    sendJson(room.host,
             dump(ordered_json {{"t", "open"}, {"cid", utf8(conn.cid)}, {"who", utf8(conn.ip)}}));
    changed(room.code);
}

// ---- Frames ----

bool Relay::takeToken(Conn &conn)
{
    const int rate =
        conn.role == Role::Host ? m_limits.hostFramesPerSecond : m_limits.joinerFramesPerSecond;
    // A rate of zero or less turns limiting off.
    if (rate <= 0)
        return true;
    const qint64 now = m_clock();
    // Refills rate times elapsed milliseconds over 1000, capped at the burst. Example: a joiner at
    // 30 per second, 100 ms after its last frame, gains 3 tokens.
    conn.tokens = std::min(2.0 * rate, conn.tokens + double(now - conn.refilledAt) * rate / 1000.0);
    conn.refilledAt = now;
    if (conn.tokens < 1.0)
        return false;
    conn.tokens -= 1.0;
    return true;
}

void Relay::binary(quint64 id, qint64 bytes)
{
    ++m_metrics.framesIn;
    m_metrics.bytesIn += quint64(std::max<qint64>(bytes, 0));
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    if (!takeToken(it->second)) {
        drop(id, "rate",
             u"Too many messages came too quickly, so the Tessarine server closed the "
             "connection."_s);
        return;
    }
    // Nothing on either side sends binary frames; they are not passed on.
    ++m_metrics.ignored["binary"];
}

void Relay::text(quint64 id, const QString &text)
{
    ++m_metrics.framesIn;
    const auto it = m_conns.find(id);
    if (it == m_conns.end()) {
        m_metrics.bytesIn += quint64(text.size());
        return;
    }
    Conn &conn = it->second;
    if (!takeToken(conn)) {
        m_metrics.bytesIn += quint64(text.size());
        drop(id, "rate",
             u"Too many messages came too quickly, so the Tessarine server closed the "
             "connection."_s);
        return;
    }
    if (conn.role == Role::Host)
        onHostFrame(id, conn, text);
    else if (conn.role == Role::Joiner)
        onJoinerFrame(id, conn, text);
}

void Relay::onJoinerFrame(quint64 id, Conn &conn, const QString &text)
{
    const std::string data = utf8(text);
    m_metrics.bytesIn += data.size();
    // The size limit is checked in UTF-8 bytes, after conversion.
    if (qint64(data.size()) > m_limits.joinerFrameBytes) {
        drop(id, "too-big", u"A message was too large for the Tessarine server."_s);
        return;
    }
    Room *room = roomOf(conn);
    if (!room) {
        ++m_metrics.ignored["no-room"];
        return;
    }
    // Counted only before admission, with the increment before the comparison: with earlyFrames 8,
    // the ninth frame drops the joiner.
    if (!conn.admitted && ++conn.earlyFrames > m_limits.earlyFrames) {
        drop(id, "early-frames",
             u"Too many messages came before the host let you in, so the Tessarine server closed "
             "the connection."_s);
        return;
    }
    if (room->host == 0) {
        // The joiner keeps its own edits while the host is away and sends them again after.
        ++m_metrics.ignored["host-away"];
        return;
    }
    // The joiner's text is sent as a JSON string value, so the host receives it escaped inside
    // "data".
    sendJson(room->host,
             dump(ordered_json {{"t", "from"}, {"cid", utf8(conn.cid)}, {"data", data}}));
}

void Relay::onHostFrame(quint64 id, Conn &conn, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    m_metrics.bytesIn += quint64(bytes.size());
    if (bytes.size() > m_limits.hostFrameBytes) {
        drop(id, "too-big", u"A message was too large for the Tessarine server."_s);
        return;
    }
    Room *room = roomOf(conn);
    if (!room) {
        // After "end" the host keeps its connection a few seconds; what it sends goes nowhere.
        ++m_metrics.ignored["no-room"];
        return;
    }
    const std::optional<HostFrame> frame = readHostFrame(bytes);
    if (!frame) {
        ++m_metrics.ignored["malformed"];
        return;
    }
    // A linear search over the room's joiners, which joinersPerRoom keeps few. A missing cid
    // matches no one.
    const auto joinerOf = [room](const std::optional<std::string> &cid) -> Joiner * {
        if (!cid)
            return nullptr;
        const QString c = fromUtf8(*cid);
        const auto j = std::find_if(room->joiners.begin(), room->joiners.end(),
                                    [&c](const Joiner &x) { return x.cid == c; });
        return j == room->joiners.end() ? nullptr : &*j;
    };
    const std::string &t = frame->t;
    if (t == "to") {
        Joiner *j = joinerOf(frame->cid);
        if (!j || !frame->data) {
            ++m_metrics.ignored["bad-field"];
            return;
        }
        // "to" reaches any joiner of the room, admitted or not, so the host can answer a hello
        // before admitting.
        send(j->conn, fromUtf8(*frame->data));
    } else if (t == "all") {
        if (!frame->data) {
            ++m_metrics.ignored["bad-field"];
            return;
        }
        const QString data = fromUtf8(*frame->data);
        const QString except = frame->except ? fromUtf8(*frame->except) : QString();
        // Only admitted joiners receive "all", and the one whose cid equals "except" is skipped.
        for (const Joiner &j : room->joiners)
            if (j.admitted && j.cid != except)
                send(j.conn, data);
    } else if (t == "admit") {
        Joiner *j = joinerOf(frame->cid);
        if (!j) {
            ++m_metrics.ignored["bad-field"];
            return;
        }
        // Both copies are set: the Joiner's admitted flag decides who gets "all", and the Conn's
        // decides the early-frame limit and which message a drop sends.
        j->admitted = true;
        if (const auto c = m_conns.find(j->conn); c != m_conns.end())
            c->second.admitted = true;
        changed(room->code);
    } else if (t == "kick") {
        Joiner *j = joinerOf(frame->cid);
        if (!j) {
            ++m_metrics.ignored["bad-field"];
            return;
        }
        const quint64 joiner = j->conn;
        log(u"room %1: %2 removed by the host"_s.arg(room->code, j->cid));
        ++m_metrics.drops["kicked"];
        // With tellHost the host also gets a "close" for this cid. The Conn is erased before the
        // close so the later closed() does nothing.
        removeJoiner(*room, joiner, true);
        m_conns.erase(joiner);
        m_output.close(joiner);
    } else if (t == "end") {
        // The optional data is sent unchanged to each joiner before its connection closes.
        const QString data = frame->data ? fromUtf8(*frame->data) : QString();
        endRoom(room->code, frame->data ? &data : nullptr, u"ended by the host"_s);
    } else {
        ++m_metrics.ignored["unknown-type"];
    }
}

// ---- Leaving ----

void Relay::removeJoiner(Room &room, quint64 id, bool tellHost)
{
    const auto j = std::find_if(room.joiners.begin(), room.joiners.end(),
                                [id](const Joiner &x) { return x.conn == id; });
    if (j == room.joiners.end())
        return;
    const QString cid = j->cid;
    room.joiners.erase(j);
    // The host is told only when asked and only when it is connected.
    if (tellHost && room.host != 0)
        sendJson(room.host, dump(ordered_json {{"t", "close"}, {"cid", utf8(cid)}}));
    changed(room.code);
}

// The code is taken by value because callers pass room->code, which is destroyed when the room is
// erased.
void Relay::endRoom(QString code, const QString *data, const QString &why)
{
    const auto it = m_rooms.find(code);
    if (it == m_rooms.end())
        return;
    const Room room = std::move(*it);
    m_rooms.erase(it);
    // The per-address count is decremented, and the entry is removed when it reaches zero.
    if (--m_roomsByIp[room.hostIp] <= 0)
        m_roomsByIp.remove(room.hostIp);
    // The host's connection stays open but leaves the room, so whatever it sends afterwards is
    // ignored as "no-room".
    if (const auto h = m_conns.find(room.host); room.host != 0 && h != m_conns.end())
        h->second.room.clear();
    log(u"room %1 %2"_s.arg(code, why));
    for (const Joiner &j : room.joiners) {
        // Each joiner's Conn is erased before its close, so the closed() that follows is a no-op.
        m_conns.erase(j.conn);
        ++m_metrics.drops["room-ended"];
        if (data)
            send(j.conn, *data);
        m_output.close(j.conn);
    }
    changed(code);
}

void Relay::closed(quint64 id)
{
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    // A copy is taken because roomOf reads conn.room after the entry has been erased.
    const Conn conn = std::move(it->second);
    m_conns.erase(it);
    Room *room = roomOf(conn);
    if (!room)
        return;
    if (conn.role == Role::Joiner) {
        log(u"room %1: %2 left"_s.arg(room->code, conn.cid));
        removeJoiner(*room, id, true);
    } else if (conn.role == Role::Host && room->host == id) {
        room->host = 0;
        // tick() ends the room unless the host resumes before awayUntil.
        room->awayUntil = m_clock() + m_limits.resumeWindowMs;
        log(u"room %1: host away"_s.arg(room->code));
        const QString away = u"{\"t\":\"away\"}"_s;
        for (const Joiner &j : room->joiners)
            send(j.conn, away);
        changed(room->code);
    }
}

void Relay::changed(const QString &code) const
{
    if (m_hooks.roomChanged)
        m_hooks.roomChanged(code);
}

std::optional<Relay::RoomState> Relay::roomState(const QString &code) const
{
    const auto it = m_rooms.constFind(code);
    if (it == m_rooms.constEnd())
        return std::nullopt;
    RoomState state {it->code, it->tokenHash, it->hostIp, it->host != 0, it->nextCid, {}};
    for (const Joiner &j : it->joiners) {
        const auto c = m_conns.find(j.conn);
        // A joiner whose Conn is missing is copied with an empty address.
        state.joiners.push_back(
            {j.cid, j.conn, j.admitted, c == m_conns.end() ? QString() : c->second.ip});
    }
    return state;
}

bool Relay::adoptRoom(const RoomState &state)
{
    // Refused when a room with this code already exists here.
    if (m_rooms.contains(state.code))
        return false;
    Room room;
    room.code = state.code;
    room.tokenHash = state.tokenHash;
    room.hostIp = state.hostIp;
    // The rebuilt room has no host and starts the resume window, so tick() ends it unless its host
    // resumes in time.
    room.awayUntil = m_clock() + m_limits.resumeWindowMs;
    room.nextCid = std::max<quint64>(1, state.nextCid);
    for (const RoomState::Joiner &j : state.joiners) {
        // A joiner whose connection id is already in use here is left out of the room.
        if (m_conns.count(j.conn))
            continue;
        Conn &conn = m_conns[j.conn];
        conn.role = Role::Joiner;
        conn.ip = j.ip;
        conn.room = state.code;
        conn.cid = j.cid;
        conn.admitted = j.admitted;
        conn.tokens = 2.0 * m_limits.joinerFramesPerSecond;
        conn.refilledAt = m_clock();
        room.joiners.push_back({j.cid, j.conn, j.admitted});
        // New cids go on from the highest one the room has given.
        bool ok = false;
        // Example: cid "cz" parses to 35, so nextCid becomes at least 36.
        const quint64 n = QStringView(j.cid).mid(1).toULongLong(&ok, 36);
        if (ok)
            room.nextCid = std::max(room.nextCid, n + 1);
    }
    m_rooms.insert(state.code, std::move(room));
    ++m_roomsByIp[state.hostIp];
    log(u"room %1 taken over"_s.arg(state.code));
    changed(state.code);
    return true;
}

void Relay::refuse(quint64 id, const QByteArray &label, const QString &reason)
{
    const auto it = m_conns.find(id);
    const QString ip = it == m_conns.end() ? QString() : it->second.ip;
    // The Conn is erased before the close, so closed() finds nothing. The refusal is sent even for
    // an id that has no Conn.
    if (it != m_conns.end())
        m_conns.erase(it);
    ++m_metrics.refusals[label];
    log(u"refused %1: %2"_s.arg(ip, QString::fromLatin1(label)));
    sendJson(id, dump(ordered_json {{"t", "refused"}, {"reason", utf8(reason)}}));
    m_output.close(id);
}

void Relay::drop(quint64 id, const QByteArray &label, const QString &reason)
{
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    // Copied because closed() erases the entry. closed() does the room bookkeeping, marking the
    // host away or removing the joiner, after the reason is sent and before the connection is
    // closed.
    const Conn conn = it->second;
    ++m_metrics.drops[label];
    // A player already in the game reads "end"; anyone else is still waiting for an answer to
    // its hello, or is a host, and reads "refused".
    const bool inGame = conn.role == Role::Joiner && conn.admitted;
    sendJson(id, dump(ordered_json {{"t", inGame ? "end" : "refused"}, {"reason", utf8(reason)}}));
    closed(id);
    log(u"dropped %1 (%2)"_s.arg(conn.ip, QString::fromLatin1(label)));
    m_output.close(id);
}

// ---- Time ----

bool Relay::guessLimited(const QString &ip)
{
    const auto it = m_misses.find(ip);
    if (it == m_misses.end())
        return false;
    const qint64 since = m_clock() - m_limits.codeMissWindowMs;
    // Misses older than the window are pruned first. The address is limited while codeMisses or
    // more remain, for example 10 within 60 s.
    while (!it->empty() && it->front() <= since)
        it->pop_front();
    return qsizetype(it->size()) >= m_limits.codeMisses;
}

void Relay::countMiss(const QString &ip)
{
    std::deque<qint64> &misses = m_misses[ip];
    misses.push_back(m_clock());
    // Only the latest codeMisses times can decide the limit, so older ones are dropped here.
    while (qsizetype(misses.size()) > m_limits.codeMisses)
        misses.pop_front();
}

void Relay::tick()
{
    const qint64 now = m_clock();
    QStringList expired;
    // Codes are collected first because endRoom erases from m_rooms, which would break this loop.
    for (const Room &room : std::as_const(m_rooms))
        if (room.host == 0 && room.awayUntil <= now)
            expired.append(room.code);
    const QString hostLeft =
        QString::fromUtf8(dump(ordered_json {{"t", "end"}, {"reason", "The host left the game."}}));
    for (const QString &code : std::as_const(expired))
        endRoom(code, &hostLeft, u"ended: the host did not come back"_s);
    // Stale entries go once their window has passed, so the table holds only recent guessers.
    const qint64 since = now - m_limits.codeMissWindowMs;
    for (auto it = m_misses.begin(); it != m_misses.end();) {
        // An address goes once its latest miss is outside the window.
        if (it->empty() || it->back() <= since)
            it = m_misses.erase(it);
        else
            ++it;
    }
}

} // namespace tessarine
