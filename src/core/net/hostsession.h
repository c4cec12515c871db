#pragma once
// The hosting side of a shared game: admits joiners over the local network or through the relay,
// keeps every copy of the grid in step with its own, and tells the screens what changed.

#include "core/common/waitgate.h"
#include "core/net/discovery.h"
#include "core/net/session.h"
#include "core/net/wire.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QTcpServer>
#include <QWebSocketServer>
#include <map>
#include <memory>

namespace tessarine {

class HostSession;

/// The host's view of one connected peer.
class Link
{
public:
    virtual ~Link() = default;
    virtual void send(const QString &text) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isRelay() const = 0;

    /// Who the peer is for removals and wrong-code counting: an IP address, or the relay's "who".
    QString origin;
    /// The player's or spectator's id once the hello was accepted.
    QString playerId;
};

/// A peer connected straight to the host's local server.
class DirectLink final : public Link
{
public:
    explicit DirectLink(QWebSocket *socket);
    ~DirectLink() override;
    void send(const QString &text) override;
    void close() override;
    [[nodiscard]] bool isRelay() const override { return false; }
    [[nodiscard]] QWebSocket *socket() const { return m_socket; }

private:
    QWebSocket *m_socket;
};

/// A peer behind the relay, reached through the host's current relay connection.
class RelayLink final : public Link
{
public:
    RelayLink(HostSession *host, QString cid);
    void send(const QString &text) override;
    void close() override;
    [[nodiscard]] bool isRelay() const override { return true; }

    const QString cid;

private:
    HostSession *m_host;
};

class HostSession : public Session
{
    Q_OBJECT
public:
    struct Options
    {
        QString name;
        int color = 0;
        bool requireCode = true;
        bool global = false;
        bool lan = true;
        QByteArray puzBytes;
        QString title;
        /// The relay's address (relayUrl()), without a trailing slash.
        QString relayUrl;
        /// Named in the refusal a joiner with an old copy gets.
        QString siteName;
        /// Where the local server listens; every IPv4 address of the machine unless a test says.
        QHostAddress listenAddress {QHostAddress::AnyIPv4};
        SessionTimings timings;
        /// Milliseconds on a monotonic clock, for the wrong-code window.
        std::function<qint64()> clock;
    };

    explicit HostSession(Options options, QObject *parent = nullptr);
    ~HostSession() override;

    /// Opens the game: the relay room in Global mode, the local server and the announcements in
    /// Local Wi-Fi mode, nothing for a TV-only game. Failures land in startError().
    QCoro::Task<> start();

    [[nodiscard]] bool global() const { return m_options.global; }
    [[nodiscard]] bool lan() const { return m_options.lan; }
    [[nodiscard]] bool requireCode() const { return m_requireCode; }
    [[nodiscard]] QString code() const { return m_code; }
    [[nodiscard]] QString gameId() const { return m_gameId; }
    [[nodiscard]] QString title() const { return m_options.title; }
    [[nodiscard]] int port() const;
    [[nodiscard]] int spectatorCount() const { return int(m_spectators.size()); }
    [[nodiscard]] QStringList addresses() const { return m_addresses; }
    [[nodiscard]] QString startError() const { return m_startError; }
    [[nodiscard]] bool closed() const { return m_closed; }
    [[nodiscard]] bool reconnecting() const { return m_reconnecting; }
    [[nodiscard]] QString roomCode() const { return m_roomCode; }
    [[nodiscard]] bool relayConnected() const;
    /// The announcer, so that tests can keep its datagrams on loopback.
    [[nodiscard]] Announcer &announcer() { return m_announcer; }

    void setAssists(bool assists, bool autocheck);
    /// Ignored in Global mode, where a code is always needed.
    void setCodeRequired(bool value);
    void renameSelf(const QString &name, int color);
    void removePlayer(const QString &id);

    struct CastCode
    {
        QString code;
        QString error;
    };
    /// The relay room's code a TV watches with, opening the room when there is none yet.
    QCoro::Task<CastCode> castCode();

    /// Ends the game for everyone.
    void close();

    // The relay side of a RelayLink.
    void sendToRelay(const Json &frame);

    /// Handles one text frame from a peer's link, as the sockets do; replays and fuzzing feed
    /// frames here without a network.
    void receive(const std::shared_ptr<Link> &link, const QString &text)
    {
        onLinkMessage(link, text);
    }

protected:
    void sendEdit(const CellEdit &edit) override;
    void sendPresence(int cursor, bool across) override;

private:
    struct RoomWait
    {
        std::optional<Json> room;
        std::optional<QString> refusal;
        bool closed = false;
        /// Finished by the room frame, a refusal or the connection's end.
        std::shared_ptr<WaitGate> gate = std::make_shared<WaitGate>();
    };

    void startLocal();
    QCoro::Task<> startGlobal();
    QCoro::Task<QString> connectRelay();
    QCoro::Task<> reconnect();
    /// Waits for the room frame on `wire`; returns the frame, or nothing with `refusal` set when
    /// the relay refused.
    QCoro::Task<std::optional<Json>> awaitRoom(Wire *wire, std::optional<QString> *refusal);
    void listenRelay(Wire *wire);
    void onRelayFrame(Wire *wire, const QString &text);
    void onRelayEnded(Wire *wire);
    void relayLost();
    void resumed(const Json &room);
    void dropRelay();

    void onNewConnection();
    void onRequestHead(QTcpSocket *socket);
    void onUpgraded();
    void onLinkMessage(const std::shared_ptr<Link> &link, const QString &text);
    void onLinkClosed(const std::shared_ptr<Link> &link);
    QString onHello(const std::shared_ptr<Link> &link, const Json &message);
    QString addSpectator(const std::shared_ptr<Link> &link);
    void refuse(const std::shared_ptr<Link> &link, const QString &reason);
    [[nodiscard]] Json welcome(const QString &id, bool spectator) const;
    void broadcast(const Json &message, const QString &except = QString());
    void broadcastPlayers(const QString &except = QString());
    [[nodiscard]] std::shared_ptr<Link> linkOf(const QString &id) const;
    void removeLink(const QString &id);
    [[nodiscard]] qint64 now() const;
    [[nodiscard]] Json announcement() const;

    Options m_options;
    bool m_requireCode;
    QString m_code;
    QString m_gameId;
    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_sockets = nullptr;
    std::unique_ptr<Wire> m_relay;
    Announcer m_announcer;
    /// Admitted players' and spectators' links, in joining order.
    QList<std::shared_ptr<Link>> m_links;
    QMap<QString, std::shared_ptr<RelayLink>> m_relayLinks;
    /// Direct links from upgrade until their socket ends, admitted or not.
    QList<std::shared_ptr<DirectLink>> m_directLinks;
    QHash<QString, QList<qint64>> m_wrongCodes;
    QSet<QString> m_removed;
    QStringList m_addresses;
    QString m_startError;
    bool m_closed = false;
    QString m_roomCode;
    /// The room request later castCode calls wait for. Shared with those waiting, so that it
    /// outlives a session that ends meanwhile.
    struct PendingRoom
    {
        WaitGate done;
        QString error;
    };
    std::shared_ptr<PendingRoom> m_pendingRoom;
    QString m_resumeToken;
    bool m_reconnecting = false;
    QSet<QString> m_spectators;
    /// Connections waiting for the relay's room frame.
    std::map<Wire *, RoomWait> m_roomWaits;
};

} // namespace tessarine
