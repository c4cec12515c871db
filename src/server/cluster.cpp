#include "server/cluster.h"

#include "server/secrets.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace tessarine {

namespace {

QByteArray roomKey(const QString &code)
{
    return "tessarine:room:" + code.toUtf8();
}

QByteArray aliveKey(const QString &node)
{
    return "tessarine:alive:" + node.toUtf8();
}

QByteArray channelOf(const QString &node)
{
    return "tessarine:node:" + node.toUtf8();
}

const QByteArray RoomsKey = "tessarine:rooms";

// Writes a room's entry when it is this node's or nobody's, and keeps the count of rooms.
const QByteArray SetIfOwn = R"(
local v = redis.call('GET', KEYS[1])
if v and cjson.decode(v).node ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
redis.call('ZADD', KEYS[2], ARGV[4], ARGV[5])
return 1)";

// Removes a room's entry when it is this node's.
const QByteArray DeleteIfOwn = R"(
local v = redis.call('GET', KEYS[1])
if v and cjson.decode(v).node == ARGV[1] then
  redis.call('DEL', KEYS[1])
  redis.call('ZREM', KEYS[2], ARGV[2])
  return 1
end
return 0)";

// Takes a room over when its entry is still what was read.
const QByteArray SwapIfSame = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
return 1)";

QString textOf(const Json &j, const char *key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

quint64 number(const Json &j, const char *key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_number_unsigned() ? it->get<quint64>() : 0;
}

QByteArray dump(const Json &j)
{
    return QByteArray::fromStdString(j.dump());
}

std::optional<Json> parse(const QByteArray &bytes)
{
    Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

QString remoteKey(const QString &node, quint64 conn)
{
    return node + u'|' + QString::number(conn);
}

} // namespace

Cluster::Cluster(const Options &options, Relay &relay, RelayLimits limits, Relay::Log log,
                 QObject *parent)
    : QObject(parent),
      m_options(options),
      m_relay(relay),
      m_limits(limits),
      m_log(std::move(log)),
      m_node(QString::fromLatin1(randomResumeToken().left(12))),
      m_cmd(new RedisConnection(options.host, options.port, options.password, this)),
      m_sub(new RedisConnection(options.host, options.port, options.password, this))
{
    m_clock.start();
    for (RedisConnection *c : {m_cmd, m_sub}) {
        connect(c, &RedisConnection::connected, this, [this] {
            if (redisUp())
                onRedisUp();
        });
        connect(c, &RedisConnection::lost, this, &Cluster::onRedisLost);
    }
    connect(m_sub, &RedisConnection::message, this, &Cluster::onMessage);
    m_heartbeat.setInterval(int(options.heartbeatMs));
    connect(&m_heartbeat, &QTimer::timeout, this, &Cluster::heartbeat);
    // A millisecond of gathering turns a busy node's many small messages into a few large ones;
    // a person typing never notices it.
    m_flush.setSingleShot(true);
    m_flush.setInterval(1);
    connect(&m_flush, &QTimer::timeout, this, &Cluster::flush);
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(1000);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        m_cmd->open();
        m_sub->open();
    });
    m_relay.setHooks(
        {[this] { return takeCode(); }, [this](const QString &code) { registerRoom(code); }});
}

Cluster::~Cluster()
{
    m_relay.setHooks({});
}

void Cluster::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

void Cluster::start()
{
    log(u"node %1 joins the rooms in Redis at %2:%3"_s.arg(m_node, m_options.host)
            .arg(m_options.port));
    m_cmd->open();
    m_sub->open();
    m_heartbeat.start();
}

// ---- Redis coming and going ----

void Cluster::onRedisUp()
{
    log(u"redis reachable"_s);
    if (!m_subscribed) {
        m_sub->subscribe(channelOf(m_node));
        m_subscribed = true;
    }
    m_upAt = now();
    m_lastBeatReply = now();
    m_lastEcho = now();
    heartbeat();
    for (const QString &code : m_relay.roomCodes())
        registerRoom(code);
    // Nodes whose players this node let go while Redis was away hear of it now.
    for (const auto &[node, conn] : std::exchange(m_forgotten, {}))
        publish(node, dump({{"k", "close"}, {"n", m_node.toStdString()}, {"c", conn}}));
}

void Cluster::onRedisLost()
{
    if (!m_sub->isConnected())
        m_subscribed = false;
    if (!m_reconnect.isActive())
        m_reconnect.start();
    if (m_routes.empty() && m_remotes.empty())
        return;
    log(u"redis unreachable: connections through other nodes are closed"_s);
    // Frames between nodes cannot travel now; rather than let copies of a game drift apart
    // unseen, those connections end and the apps join again.
    std::vector<quint64> routes;
    for (const auto &[conn, route] : m_routes)
        routes.push_back(conn);
    for (quint64 conn : routes)
        Q_EMIT closeLocal(conn);
    std::vector<quint64> remotes;
    for (const auto &[conn, remote] : m_remotes) {
        remotes.push_back(conn);
        m_forgotten.emplace_back(remote.node, remote.conn);
    }
    m_remotes.clear();
    m_remoteIds.clear();
    for (quint64 conn : remotes)
        m_relay.closed(conn);
}

void Cluster::heartbeat()
{
    if (!redisUp())
        return;
    // A connection that stopped answering without closing is cut, so the node says it is gone
    // instead of routing into silence.
    if (now() - m_lastBeatReply > m_options.aliveMs) {
        log(u"redis stopped answering"_s);
        m_cmd->drop();
        return;
    }
    if (now() - m_lastEcho > m_options.aliveMs) {
        log(u"redis stopped passing messages"_s);
        m_sub->drop();
        return;
    }
    ++m_beats;
    m_cmd->command({"SET", aliveKey(m_node), "1", "PX", QByteArray::number(m_options.aliveMs)},
                   [this](const RedisReply &r) {
                       if (r.ok())
                           m_lastBeatReply = now();
                   });
    publish(m_node, dump({{"k", "echo"}, {"n", m_node.toStdString()}}));
    watchNodes();
    const qint64 epoch = QDateTime::currentMSecsSinceEpoch();
    if (m_beats % 5 == 1) {
        m_cmd->command({"ZREMRANGEBYSCORE", RoomsKey, "-inf", QByteArray::number(epoch)});
        m_cmd->command({"ZCARD", RoomsKey}, [this](const RedisReply &r) {
            if (r.type == RedisReply::Type::Integer)
                m_clusterRooms = r.integer;
        });
    }
    // Entries last a while unless renewed; a node that dies lets them run out.
    const qint64 renewEvery =
        std::max<qint64>(1, m_options.roomTtlMs / 6 / std::max<qint64>(1, m_options.heartbeatMs));
    if (m_beats % renewEvery == 0) {
        for (const QString &code : m_relay.roomCodes())
            registerRoom(code);
    }
    refillCodes();
}

// ---- Codes ----

QString Cluster::takeCode()
{
    // Running low: the next batch is asked for now rather than at the next heartbeat.
    if (int(m_codes.size()) <= ReservedCodes / 2)
        QTimer::singleShot(0, this, &Cluster::refillCodes);
    const qint64 fresh = now() - 240'000;
    while (!m_codes.empty()) {
        auto [code, at] = m_codes.front();
        m_codes.pop_front();
        if (at >= fresh) {
            m_ownCodes.insert(code);
            return code;
        }
    }
    // None reserved (Redis away): the relay draws one, claimed when the room registers.
    return {};
}

void Cluster::refillCodes()
{
    if (m_refilling || !m_cmd->isConnected())
        return;
    const qint64 fresh = now() - 240'000;
    while (!m_codes.empty() && m_codes.front().second < fresh)
        m_codes.pop_front();
    const int missing = ReservedCodes - int(m_codes.size());
    if (missing < ReservedCodes / 2)
        return;
    // A batch at a time, sent together; the last answer lets the next refill start.
    m_refilling = true;
    const Json reserved {{"node", m_node.toStdString()}, {"token", ""}};
    for (int i = 0; i < missing; ++i) {
        const QString code = randomRoomCode();
        m_cmd->command({"SET", roomKey(code), dump(reserved), "NX", "PX", "300000"},
                       [this, code, last = i == missing - 1](const RedisReply &r) {
                           if (r.type == RedisReply::Type::Status)
                               m_codes.emplace_back(code, now());
                           if (last)
                               m_refilling = false;
                       });
    }
}

// ---- The registry ----

void Cluster::registerRoom(const QString &code)
{
    if (!m_cmd->isConnected())
        return;
    const std::optional<Relay::RoomState> state = m_relay.roomState(code);
    if (!state) {
        m_ownCodes.remove(code);
        m_cmd->command(
            {"EVAL", DeleteIfOwn, "2", roomKey(code), RoomsKey, m_node.toUtf8(), code.toUtf8()});
        return;
    }
    Json joiners = Json::array();
    for (const Relay::RoomState::Joiner &j : state->joiners) {
        QString node = m_node;
        quint64 conn = j.conn;
        if (isRemote(j.conn)) {
            const auto r = m_remotes.find(j.conn);
            if (r == m_remotes.end())
                continue;
            node = r->second.node;
            conn = r->second.conn;
        }
        joiners.push_back({{"cid", j.cid.toStdString()},
                           {"node", node.toStdString()},
                           {"conn", conn},
                           {"admitted", j.admitted},
                           {"ip", j.ip.toStdString()}});
    }
    const Json record {{"node", m_node.toStdString()},
                       {"next", state->nextCid},
                       {"token", state->tokenHash.toStdString()},
                       {"ip", state->hostIp.toStdString()},
                       {"joiners", std::move(joiners)}};
    const qint64 expires = QDateTime::currentMSecsSinceEpoch() + m_options.roomTtlMs;
    m_cmd->command({"EVAL", SetIfOwn, "2", roomKey(code), RoomsKey, m_node.toUtf8(), dump(record),
                    QByteArray::number(m_options.roomTtlMs), QByteArray::number(expires),
                    code.toUtf8()},
                   [this, code](const RedisReply &r) {
                       if (r.type == RedisReply::Type::Integer && r.integer == 0)
                           log(u"room %1: its code is another node's"_s.arg(code));
                   });
}

// ---- This node's sockets ----

void Cluster::opened(quint64 conn, const Relay::Connect &connect)
{
    const Relay::Role role = Relay::roleOf(connect.path);
    QString code;
    QString token;
    if (role == Relay::Role::Joiner) {
        code = connect.path.mid(6).toUpper();
    } else if (role == Relay::Role::Host) {
        const QString resume =
            QUrlQuery(connect.query).queryItemValue(u"resume"_s, QUrl::FullyDecoded);
        const qsizetype dot = resume.indexOf(u'.');
        if (dot > 0) {
            code = resume.left(dot).toUpper();
            token = resume.mid(dot + 1);
        }
    }
    // A new room, a room of this node, or nothing to look up: the relay answers here.
    if (code.isEmpty() || code.size() > 16 || m_relay.roomState(code)) {
        m_relay.open(conn, connect);
        return;
    }
    // The room may be on another node, which cannot be asked now: the app tries again later
    // rather than hear that its game has ended.
    if (!redisUp()) {
        Q_EMIT closeLocal(conn);
        return;
    }
    Route &route = m_routes[conn];
    route.connect = connect;
    route.code = code;
    resolve(conn, code, role == Relay::Role::Host, token);
}

void Cluster::resolve(quint64 conn, const QString &code, bool host, const QString &token,
                      int attempt)
{
    m_cmd->command(
        {"GET", roomKey(code)}, [this, conn, code, host, token, attempt](const RedisReply &r) {
            if (!m_routes.count(conn))
                return; // gone meanwhile
            if (!r.ok()) {
                giveUp(conn);
                return;
            }
            const std::optional<Json> found =
                r.type == RedisReply::Type::String ? parse(r.text) : std::nullopt;
            // A room whose node drew its code itself is registered a moment after it opened, and
            // its code may already be on its way to a joiner: look again a few times first. A
            // host's resume is not looked up again, so that it cannot tell by the time taken
            // whether a code is in use.
            if (!found && !host && attempt < 4) {
                QTimer::singleShot(50, this, [this, conn, code, host, token, attempt] {
                    if (m_routes.count(conn))
                        resolve(conn, code, host, token, attempt + 1);
                });
                return;
            }
            const QString node = found ? textOf(*found, "node") : QString();
            // Unknown codes and this node's own are the relay's to answer here. A code another node
            // has reserved may be a room it opened a moment ago and is still registering: that
            // node answers.
            if (!found && now() - m_upAt < m_options.settleMs) {
                // Just after Redis came back the rooms are still being registered again.
                giveUp(conn);
                return;
            }
            if (!found || node == m_node) {
                local(conn);
                return;
            }
            m_cmd->command(
                {"EXISTS", aliveKey(node)},
                [this, conn, code, host, token, node, attempt,
                 raw = r.text](const RedisReply &alive) {
                    if (!m_routes.count(conn))
                        return;
                    if (!alive.ok()) {
                        giveUp(conn);
                    } else if (alive.type == RedisReply::Type::Integer && alive.integer == 1) {
                        route(conn, node);
                    } else if (host) {
                        const std::optional<Json> record = parse(raw);
                        const QByteArray hash =
                            record ? textOf(*record, "token").toLatin1() : QByteArray();
                        if (!hash.isEmpty() && sameSecret(hash, resumeTokenHash(token.toLatin1())))
                            takeOver(conn, code, raw, attempt);
                        else
                            local(conn);
                    } else if (textOf(parse(raw).value_or(Json::object()), "token").isEmpty()) {
                        local(conn); // a code reserved by a node that is gone: no room
                    } else {
                        refuseLocal(conn,
                                    u"The host's connection dropped. Try again in a minute."_s);
                    }
                });
        });
}

void Cluster::giveUp(quint64 conn)
{
    // Closed without a refusal: the app tries again, as after any dropped connection.
    m_routes.erase(conn);
    Q_EMIT closeLocal(conn);
}

void Cluster::takeOver(quint64 conn, const QString &code, const QByteArray &raw, int attempt)
{
    Json record = *parse(raw);
    Json joiners = record.contains("joiners") && record["joiners"].is_array() ? record["joiners"]
                                                                              : Json::array();
    // Which of the joiners' nodes are still there.
    QList<QByteArray> args {"MGET"};
    QStringList nodes;
    for (const Json &j : joiners) {
        const QString node = textOf(j, "node");
        if (!node.isEmpty() && !nodes.contains(node)) {
            nodes.append(node);
            args.append(aliveKey(node));
        }
    }
    auto swap = [this, conn, code, raw, record, joiners, nodes,
                 attempt](const RedisReply &alive) mutable {
        if (!m_routes.count(conn))
            return;
        QSet<QString> living {m_node};
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            if (size_t(i) < alive.elements.size()
                && alive.elements[size_t(i)].type == RedisReply::Type::String)
                living.insert(nodes[i]);
        }
        Json kept = Json::array();
        for (const Json &j : joiners) {
            if (living.contains(textOf(j, "node")))
                kept.push_back(j);
        }
        record["node"] = m_node.toStdString();
        record["joiners"] = kept;
        m_cmd->command(
            {"EVAL", SwapIfSame, "1", roomKey(code), raw, dump(record),
             QByteArray::number(m_options.roomTtlMs)},
            [this, conn, code, record, kept, attempt](const RedisReply &r) {
                const bool swapped = r.type == RedisReply::Type::Integer && r.integer == 1;
                if (!swapped) {
                    if (!m_routes.count(conn))
                        return;
                    // Another node took it first: go where it is now (a few times at most).
                    if (!r.ok() || attempt >= 2) {
                        giveUp(conn);
                        return;
                    }
                    const Route &route = m_routes[conn];
                    resolve(conn, code, true,
                            QUrlQuery(route.connect.query)
                                .queryItemValue(u"resume"_s, QUrl::FullyDecoded)
                                .section(u'.', 1),
                            attempt + 1);
                    return;
                }
                // The room is this node's now, whether or not its host is still connected: it
                // waits here for the host as it would have on its old node.
                Relay::RoomState state;
                state.code = code;
                state.tokenHash = QByteArray::fromStdString(record.value("token", ""));
                state.hostIp = QString::fromStdString(record.value("ip", ""));
                state.nextCid = record.value("next", quint64(1));
                for (const Json &j : kept) {
                    const QString node = textOf(j, "node");
                    const quint64 remoteConn = number(j, "conn");
                    quint64 id = remoteConn;
                    if (node == m_node) {
                        // One of this node's own sockets, reached directly now, if it is still
                        // here and waiting for this room.
                        const auto route = m_routes.find(remoteConn);
                        if (route == m_routes.end() || route->second.code != code
                            || route->second.isHost())
                            continue;
                        m_routes.erase(route);
                    } else {
                        id = RemoteBit | m_nextRemote++;
                        m_remotes[id] = {node, remoteConn};
                        m_remoteIds.insert(remoteKey(node, remoteConn), id);
                    }
                    state.joiners.push_back(
                        {textOf(j, "cid"), id, j.value("admitted", false), textOf(j, "ip")});
                }
                // This node's other sockets that waited for the room are not in it: they join
                // again.
                std::vector<quint64> strays;
                for (const auto &[other, route] : m_routes) {
                    if (other != conn && route.code == code
                        && route.state == Route::State::Orphaned)
                        strays.push_back(other);
                }
                for (quint64 other : strays)
                    giveUp(other);
                m_ownCodes.insert(code);
                log(u"room %1 taken over from a node that is gone"_s.arg(code));
                m_relay.adoptRoom(state);
                local(conn);
            });
    };
    if (nodes.isEmpty())
        swap(RedisReply {});
    else
        m_cmd->command(args, swap);
}

void Cluster::local(quint64 conn)
{
    const auto it = m_routes.find(conn);
    if (it == m_routes.end())
        return;
    Route route = std::move(it->second);
    m_routes.erase(it);
    m_relay.open(conn, route.connect);
    for (const QString &frame : route.early)
        m_relay.text(conn, frame);
}

void Cluster::route(quint64 conn, const QString &node)
{
    Route &r = m_routes[conn];
    r.state = Route::State::Remote;
    r.node = node;
    publish(node,
            dump({{"k", "open"},
                  {"n", m_node.toStdString()},
                  {"c", conn},
                  {"ip", r.connect.ip.toStdString()},
                  {"path", r.connect.path.toStdString()},
                  {"q", r.connect.query.toStdString()},
                  {"o", r.connect.overIpLimit}}));
    for (const QString &frame : r.early)
        publish(node,
                dump({{"k", "text"},
                      {"n", m_node.toStdString()},
                      {"c", conn},
                      {"d", frame.toStdString()}}));
    r.early.clear();
}

void Cluster::refuseLocal(quint64 conn, const QString &reason)
{
    m_routes.erase(conn);
    Q_EMIT deliver(
        conn,
        QString::fromStdString(Json {{"t", "refused"}, {"reason", reason.toStdString()}}.dump()));
    Q_EMIT closeLocal(conn);
}

void Cluster::publish(const QString &node, const QByteArray &message)
{
    // What goes to one node in one turn of the event loop travels as one message (a JSON
    // array, in order): a host's "all" to joiners on another node costs one PUBLISH, not one
    // per joiner.
    Outbox &box = m_outbox[node];
    closeGroup(box);
    box.batch += box.batch.isEmpty() ? "[" : ",";
    box.batch += message;
    if (!m_flush.isActive())
        m_flush.start();
}

void Cluster::closeGroup(Outbox &box)
{
    if (box.group.empty())
        return;
    Json group {{"k", "send"}, {"n", m_node.toStdString()}, {"c", box.group}, {"d", box.data}};
    box.group.clear();
    box.batch += box.batch.isEmpty() ? "[" : ",";
    box.batch += dump(group);
}

void Cluster::flush()
{
    for (auto it = m_outbox.begin(); it != m_outbox.end(); ++it) {
        closeGroup(it.value());
        m_cmd->command({"PUBLISH", channelOf(it.key()), it.value().batch + ']'});
    }
    m_outbox.clear();
}

void Cluster::text(quint64 conn, const QString &frame)
{
    const auto it = m_routes.find(conn);
    if (it == m_routes.end()) {
        m_relay.text(conn, frame);
        return;
    }
    Route &r = it->second;
    switch (r.state) {
    case Route::State::Resolving:
        // The joiner's hello; a few more are the relay's early-frame rule's to judge.
        if (qsizetype(r.early.size()) <= m_limits.earlyFrames)
            r.early.push_back(frame);
        break;
    case Route::State::Remote:
        publish(r.node,
                dump({{"k", "text"},
                      {"n", m_node.toStdString()},
                      {"c", conn},
                      {"d", frame.toStdString()}}));
        break;
    case Route::State::Orphaned:
        // The room's host is away; the relay would not pass this on either.
        break;
    }
}

void Cluster::binary(quint64 conn, qint64 bytes)
{
    const auto it = m_routes.find(conn);
    if (it == m_routes.end()) {
        m_relay.binary(conn, bytes);
        return;
    }
    if (it->second.state == Route::State::Remote)
        publish(it->second.node,
                dump({{"k", "bin"}, {"n", m_node.toStdString()}, {"c", conn}, {"b", bytes}}));
}

void Cluster::closed(quint64 conn)
{
    const auto it = m_routes.find(conn);
    if (it == m_routes.end()) {
        m_relay.closed(conn);
        return;
    }
    if (it->second.state != Route::State::Resolving && !it->second.node.isEmpty())
        publish(it->second.node, dump({{"k", "closed"}, {"n", m_node.toStdString()}, {"c", conn}}));
    m_routes.erase(it);
}

// ---- Sockets of other nodes ----

void Cluster::sendRemote(quint64 conn, const QString &frame)
{
    const auto it = m_remotes.find(conn);
    if (it == m_remotes.end())
        return;
    // A host's "all" gives every joiner the same frame: those on one node share one message.
    Outbox &box = m_outbox[it->second.node];
    std::string data = frame.toStdString();
    if (box.group.empty() || box.data != data) {
        closeGroup(box);
        box.data = std::move(data);
    }
    box.group.push_back(it->second.conn);
    if (!m_flush.isActive())
        m_flush.start();
}

void Cluster::closeRemote(quint64 conn)
{
    const auto it = m_remotes.find(conn);
    if (it == m_remotes.end())
        return;
    publish(it->second.node,
            dump({{"k", "close"}, {"n", m_node.toStdString()}, {"c", it->second.conn}}));
    m_remoteIds.remove(remoteKey(it->second.node, it->second.conn));
    m_remotes.erase(it);
}

void Cluster::onMessage(const QByteArray &, const QByteArray &payload)
{
    const Json batch =
        Json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
    if (!batch.is_array())
        return;
    for (const Json &one : batch) {
        if (one.is_object())
            onOne(one);
    }
}

void Cluster::onOne(const Json &message)
{
    const Json *m = &message;
    const QString kind = textOf(*m, "k");
    const QString from = textOf(*m, "n");
    if (from.isEmpty())
        return;
    // One frame for several of this node's sockets.
    if (const auto c = m->find("c"); kind == u"send" && c != m->end() && c->is_array()) {
        Json one = *m;
        for (const Json &each : *c) {
            if (!each.is_number_unsigned())
                continue;
            one["c"] = each;
            onOne(one);
        }
        return;
    }
    const quint64 conn = number(*m, "c");
    // For this node's sockets, from the node of their room.
    if (kind == u"send" || kind == u"close") {
        const auto it = m_routes.find(conn);
        if (it == m_routes.end()) {
            // The socket is gone; the room's node may not have heard.
            if (kind == u"send")
                publish(from, dump({{"k", "closed"}, {"n", m_node.toStdString()}, {"c", conn}}));
            return;
        }
        // A room taken over speaks from its new node; any other node is not this socket's.
        if (it->second.state == Route::State::Remote && it->second.node != from)
            return;
        it->second.state = Route::State::Remote;
        it->second.node = from;
        if (kind == u"send")
            Q_EMIT deliver(conn, textOf(*m, "d"));
        else
            Q_EMIT closeLocal(conn);
        return;
    }
    // From sockets on other nodes, for rooms here.
    const QString key = remoteKey(from, conn);
    if (kind == u"open") {
        if (m_remoteIds.contains(key))
            return;
        const quint64 id = RemoteBit | m_nextRemote++;
        m_remotes[id] = {from, conn};
        m_remoteIds.insert(key, id);
        const auto o = m->find("o");
        m_relay.open(id,
                     {textOf(*m, "ip"), textOf(*m, "path"), textOf(*m, "q"),
                      o != m->end() && o->is_boolean() && o->get<bool>()});
        return;
    }
    if (kind == u"echo") {
        if (from == m_node)
            m_lastEcho = now();
        return;
    }
    const quint64 id = m_remoteIds.value(key);
    if (id == 0) {
        // A socket this node no longer serves: its node closes it, so it joins again.
        if (kind == u"text" || kind == u"bin")
            publish(from, dump({{"k", "close"}, {"n", m_node.toStdString()}, {"c", conn}}));
        return;
    }
    if (kind == u"text") {
        m_relay.text(id, textOf(*m, "d"));
    } else if (kind == u"bin") {
        const auto b = m->find("b");
        m_relay.binary(id, b != m->end() && b->is_number_integer() ? b->get<qint64>() : 0);
    } else if (kind == u"closed") {
        m_remoteIds.remove(key);
        m_remotes.erase(id);
        m_relay.closed(id);
    }
}

// ---- Nodes that die ----

void Cluster::watchNodes()
{
    QStringList nodes;
    for (const auto &[conn, r] : m_routes) {
        if (r.state == Route::State::Remote && !nodes.contains(r.node))
            nodes.append(r.node);
    }
    for (const auto &[conn, r] : m_remotes) {
        if (!nodes.contains(r.node))
            nodes.append(r.node);
    }
    // Joiners whose room's node died hear that the host is away, as they would on one node;
    // they end as they would there once the room could no longer be resumed.
    const qint64 t = now();
    std::vector<quint64> expired;
    for (const auto &[conn, r] : m_routes) {
        if (r.state == Route::State::Orphaned && t - r.orphanedAt >= m_limits.resumeWindowMs)
            expired.push_back(conn);
    }
    for (quint64 conn : expired) {
        m_routes.erase(conn);
        Q_EMIT deliver(conn, u"{\"t\":\"end\",\"reason\":\"The host left the game.\"}"_s);
        Q_EMIT closeLocal(conn);
    }
    if (nodes.isEmpty())
        return;
    QList<QByteArray> args {"MGET"};
    for (const QString &node : std::as_const(nodes))
        args.append(aliveKey(node));
    m_cmd->command(args, [this, nodes](const RedisReply &r) {
        if (r.type != RedisReply::Type::Array || r.elements.size() != size_t(nodes.size()))
            return;
        QSet<QString> dead;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            if (r.elements[size_t(i)].type != RedisReply::Type::String)
                dead.insert(nodes[i]);
        }
        if (dead.isEmpty())
            return;
        std::vector<quint64> hosts;
        for (auto &[conn, route] : m_routes) {
            if (route.state != Route::State::Remote || !dead.contains(route.node))
                continue;
            if (route.isHost()) {
                // A host resumes by itself, and then takes its room over.
                hosts.push_back(conn);
                continue;
            }
            route.state = Route::State::Orphaned;
            route.orphanedAt = now();
            Q_EMIT deliver(conn, u"{\"t\":\"away\"}"_s);
        }
        for (quint64 conn : hosts) {
            m_routes.erase(conn);
            Q_EMIT closeLocal(conn);
        }
        std::vector<quint64> gone;
        for (const auto &[id, remote] : m_remotes) {
            if (dead.contains(remote.node))
                gone.push_back(id);
        }
        for (quint64 id : gone) {
            const auto it = m_remotes.find(id);
            m_remoteIds.remove(remoteKey(it->second.node, it->second.conn));
            m_remotes.erase(it);
            m_relay.closed(id);
        }
    });
}

} // namespace tessarine
