#pragma once
// The relay's rules: rooms, hosts, joiners and the frames between them, with no sockets. The
// server feeds it what arrives and carries out what it asks through RelayOutput, so tests and
// the fuzzer can drive every frame directly.

#include "server/limits.h"
#include "server/metrics.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tessarine {

/// Where the relay's frames go. Both calls may be made for a connection the relay has already
/// forgotten; neither may call back into the relay.
class RelayOutput
{
public:
    virtual ~RelayOutput() = default;
    /// Queues one text frame.
    virtual void send(quint64 conn, const QString &text) = 0;
    /// Closes after the frames already queued.
    virtual void close(quint64 conn) = 0;
};

/// Rooms and the connections in them, on one event loop.
class Relay
{
public:
    /// Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    using Log = std::function<void(const QString &)>;

    enum class Role { None, Host, Joiner };

    /// A WebSocket connection that has just opened.
    struct Connect
    {
        QString ip;
        QString path; // "/host" or "/join/CODE"
        QString query; // without "?"
        bool overIpLimit = false;
    };

    Relay(const RelayLimits &limits, RelayOutput &output, Clock clock, Log log = {});

    /// A room as another relay node needs it to take the room over.
    struct RoomState
    {
        struct Joiner
        {
            QString cid;
            quint64 conn = 0;
            bool admitted = false;
            QString ip;
        };
        QString code;
        QByteArray tokenHash;
        QString hostIp;
        bool hostHere = false;
        quint64 nextCid = 1;
        std::vector<Joiner> joiners;
    };

    /// How a relay that is one of several nodes learns codes and tells of its rooms.
    struct Hooks
    {
        /// A code no node uses yet, or empty to draw one here.
        std::function<QString()> newCode;
        /// A room opened, its host or joiners changed, or it ended (then it is gone).
        std::function<void(const QString &code)> roomChanged;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    [[nodiscard]] std::optional<RoomState> roomState(const QString &code) const;
    [[nodiscard]] QStringList roomCodes() const { return m_rooms.keys(); }
    /// Takes over a room whose node is gone, its host away as if its connection had just
    /// dropped; `state.joiners` are connections that reach the joiners where they are now.
    /// False when a room with that code is here already.
    bool adoptRoom(const RoomState &state);

    /// Which side a path opens, so the server can set the frame-size limit before any frame.
    [[nodiscard]] static Role roleOf(const QString &path);

    void open(quint64 conn, const Connect &connect);
    void text(quint64 conn, const QString &text);
    void binary(quint64 conn, qint64 bytes);
    /// The connection is gone.
    void closed(quint64 conn);
    /// Ends rooms whose host did not come back in time and forgets old code misses.
    void tick();

    [[nodiscard]] RelayMetrics &metrics() { return m_metrics; }
    [[nodiscard]] RelayMetrics::Gauges gauges() const;
    [[nodiscard]] const RelayLimits &limits() const { return m_limits; }

private:
    struct Joiner
    {
        QString cid;
        quint64 conn = 0;
        bool admitted = false; // a copy of the connection's, read on every "all"
    };
    struct Room
    {
        QString code;
        QByteArray tokenHash;
        QString hostIp;
        quint64 host = 0; // 0 while the host is away
        qint64 awayUntil = 0;
        quint64 nextCid = 1;
        std::vector<Joiner> joiners; // in joining order
    };
    struct Conn
    {
        Role role = Role::None;
        QString ip;
        QString room; // the room's code; empty once the room is gone
        QString cid;
        bool admitted = false;
        int earlyFrames = 0;
        double tokens = 0;
        qint64 refilledAt = 0;
    };

    void openHost(quint64 id, Conn &conn, const QString &query);
    void resumeHost(quint64 id, Conn &conn, const QString &resume);
    void openJoiner(quint64 id, Conn &conn, const QString &code);
    void onHostFrame(quint64 id, Conn &conn, const QString &text);
    void onJoinerFrame(quint64 id, Conn &conn, const QString &text);
    bool takeToken(Conn &conn);

    void refuse(quint64 id, const QByteArray &label, const QString &reason);
    void drop(quint64 id, const QByteArray &label, const QString &reason);
    void removeJoiner(Room &room, quint64 id, bool tellHost);
    // `code` by value: callers pass the room's own code, which goes with the room.
    void endRoom(QString code, const QString *data, const QString &why);
    void send(quint64 conn, const QString &text);
    void sendJson(quint64 conn, const QByteArray &json);
    void log(const QString &line) const;

    [[nodiscard]] Room *roomOf(const Conn &conn);
    [[nodiscard]] bool guessLimited(const QString &ip);
    void countMiss(const QString &ip);

    void changed(const QString &code) const;

    RelayLimits m_limits;
    Hooks m_hooks;
    RelayOutput &m_output;
    Clock m_clock;
    Log m_log;
    RelayMetrics m_metrics;
    std::unordered_map<quint64, Conn> m_conns;
    QHash<QString, Room> m_rooms;
    QHash<QString, int> m_roomsByIp;
    QHash<QString, std::deque<qint64>> m_misses;
};

} // namespace tessarine
