#pragma once
// Several relay nodes as one, through Redis. A room lives on the node its host opened it on;
// Redis holds which node that is (with the resume token's hash and the room's joiners), so codes
// stay unique and any node can find a room. A connection that reaches another node than its
// room's is carried to the room's node over Redis channels, one per node: the room's node sees
// it as one of its own, and everything it sends back comes in the order it was sent. When a
// node dies, a host that resumes on another node takes its room over there, with the joiners
// still connected elsewhere.

#include "server/redis.h"
#include "server/relay.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <deque>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace tessarine {

class Cluster : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 6379;
        /// From the environment, never the command line, where others could read it.
        QByteArray password;
        /// How often this node says it is alive, and how long that lasts.
        qint64 heartbeatMs = 1000;
        qint64 aliveMs = 4000;
        /// A room's entry lasts this long unless its node renews it.
        qint64 roomTtlMs = 120'000;
        /// After Redis comes back, a room not found may just not be registered again yet.
        qint64 settleMs = 10'000;
    };

    Cluster(const Options &options, Relay &relay, RelayLimits limits, Relay::Log log,
            QObject *parent = nullptr);
    ~Cluster() override;

    void start();
    [[nodiscard]] QString nodeId() const { return m_node; }
    [[nodiscard]] bool redisUp() const { return m_cmd->isConnected() && m_sub->isConnected(); }
    /// Rooms on every node, as Redis last counted them (-1 before the first count).
    [[nodiscard]] qint64 clusterRooms() const { return m_clusterRooms; }

    /// Connections of this node's sockets, in place of feeding the relay directly.
    void opened(quint64 conn, const Relay::Connect &connect);
    void text(quint64 conn, const QString &text);
    void binary(quint64 conn, qint64 bytes);
    void closed(quint64 conn);

    /// The relay's connections that stand for sockets on other nodes.
    [[nodiscard]] static bool isRemote(quint64 conn) { return (conn & RemoteBit) != 0; }
    void sendRemote(quint64 conn, const QString &text);
    void closeRemote(quint64 conn);

Q_SIGNALS:
    /// A frame for one of this node's sockets, from the node its room lives on.
    void deliver(quint64 conn, const QString &text);
    /// That node closed the connection.
    void closeLocal(quint64 conn);

private:
    static constexpr quint64 RemoteBit = quint64(1) << 62;
    /// Codes kept reserved in Redis for rooms about to open.
    static constexpr int ReservedCodes = 32;

    /// One of this node's sockets whose room is elsewhere, or not known yet.
    struct Route
    {
        enum class State { Resolving, Remote, Orphaned };
        State state = State::Resolving;
        Relay::Connect connect;
        QString code;
        QString node;
        std::deque<QString> early; ///< frames that came while the room was looked up
        qint64 orphanedAt = 0;
        [[nodiscard]] bool isHost() const
        {
            return Relay::roleOf(connect.path) == Relay::Role::Host;
        }
    };
    struct Remote
    {
        QString node;
        quint64 conn = 0;
    };

    void onRedisUp();
    void onRedisLost();
    void onMessage(const QByteArray &channel, const QByteArray &payload);
    void onOne(const nlohmann::json &message);
    void flush();
    void heartbeat();
    void watchNodes();
    void refillCodes();
    void registerRoom(const QString &code);
    void resolve(quint64 conn, const QString &code, bool host, const QString &token,
                 int attempt = 0);
    void takeOver(quint64 conn, const QString &code, const QByteArray &record, int attempt);
    void giveUp(quint64 conn);
    void route(quint64 conn, const QString &node);
    void local(quint64 conn);
    void publish(const QString &node, const QByteArray &message);
    void refuseLocal(quint64 conn, const QString &reason);
    void log(const QString &line) const;
    [[nodiscard]] QString takeCode();
    [[nodiscard]] qint64 now() const { return m_clock.elapsed(); }

    Options m_options;
    Relay &m_relay;
    RelayLimits m_limits;
    Relay::Log m_log;
    QString m_node;
    RedisConnection *m_cmd;
    RedisConnection *m_sub;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    QTimer m_flush;
    /// What waits to be published to one node: the batch so far, and a frame still gathering the
    /// sockets it goes to.
    struct Outbox
    {
        QByteArray batch;
        std::string data;
        std::vector<quint64> group;
    };
    void closeGroup(Outbox &box);
    QHash<QString, Outbox> m_outbox;
    QElapsedTimer m_clock;
    std::unordered_map<quint64, Route> m_routes;
    std::unordered_map<quint64, Remote> m_remotes;
    QHash<QString, quint64> m_remoteIds; ///< "node|conn" → the relay's connection
    quint64 m_nextRemote = 1;
    std::deque<std::pair<QString, qint64>> m_codes; ///< reserved codes and when
    bool m_refilling = false;
    QSet<QString> m_ownCodes; ///< rooms whose entry this node may overwrite
    qint64 m_clusterRooms = -1;
    bool m_subscribed = false;
    qint64 m_upAt = 0;
    qint64 m_lastBeatReply = 0;
    qint64 m_lastEcho = 0;
    /// Sockets of other nodes let go while Redis was away, to be closed there once it is back.
    std::vector<std::pair<QString, quint64>> m_forgotten;
    int m_beats = 0;
};

} // namespace tessarine
