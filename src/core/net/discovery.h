#pragma once
// Finding games on the local network: the host's UDP announcements, the listener that lists them,
// and the address rules of the local server.

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessarine {

/// The UDP port announcements are sent to and heard on.
inline constexpr quint16 AnnouncePort = 47823;
/// The largest announcement a listener takes.
inline constexpr qsizetype MaxAnnouncementBytes = 2048;

/// An IPv4 address that reached a dual-stack socket reads as ::ffff:a.b.c.d; this gives it back as
/// IPv4, and any other address unchanged.
[[nodiscard]] QHostAddress plainAddress(const QHostAddress &address);
/// The text of every address of every network interface except loopback and link-local ones.
[[nodiscard]] QStringList localAddresses();
/// Loopback and link-local addresses, and the private IPv4 ranges 10/8, 172.16/12, 192.168/16.
[[nodiscard]] bool isLocalNetwork(const QHostAddress &address);
/// Where announcements go: the broadcast address, loopback, then each IPv4 interface address's
/// first three parts followed by ".255", without repeats.
[[nodiscard]] QStringList broadcastTargets(const QStringList &interfaceAddresses);
/// Every address of every interface, as broadcastTargets() reads them.
[[nodiscard]] QStringList interfaceAddresses();

/// Tells the local network about a hosted game once a second.
class Announcer : public QObject
{
    Q_OBJECT
public:
    /// The host's keys, asked for afresh for every datagram (id, host, title, port, players,
    /// code, color).
    using Payload = std::function<nlohmann::ordered_json()>;
    /// Where datagrams go; interfaceAddresses() unless a test replaces it.
    using Targets = std::function<QStringList()>;

    explicit Announcer(QObject *parent = nullptr);
    ~Announcer() override;

    /// For tests: the targets and the port datagrams are sent to.
    void setTargets(Targets targets, quint16 port = AnnouncePort);

    void start(Payload payload);
    void stop();
    [[nodiscard]] bool running() const { return m_socket != nullptr; }

private:
    void announce();

    Payload m_payload;
    Targets m_targets;
    quint16 m_port = AnnouncePort;
    QUdpSocket *m_socket = nullptr;
    QTimer m_timer;
};

/// One game a listener has heard of.
struct GameAnnouncement
{
    QString id;
    QString host;
    QString title;
    int port = 0;
    int players = 0;
    bool code = false;
    QHostAddress address;
    int color = 0;
    QDateTime lastSeen;

    /// A datagram from `sender`, or nothing when any rule fails.
    [[nodiscard]] static std::optional<GameAnnouncement> parse(const QByteArray &datagram,
                                                               const QHostAddress &sender);
};

/// Lists the games announced on the local network while the join dialog is open.
class GameBrowser : public QObject
{
    Q_OBJECT
public:
    explicit GameBrowser(QObject *parent = nullptr);
    ~GameBrowser() override;

    /// For tests: the address and port to listen on.
    void setListenAddress(const QHostAddress &address, quint16 port);

    void start();
    void dispose();

    /// The games heard, sorted by host name in plain character order.
    [[nodiscard]] QList<GameAnnouncement> games() const;
    /// Why listening failed, empty while it works.
    [[nodiscard]] QString error() const { return m_error; }

Q_SIGNALS:
    /// The list of games changed or an error occurred.
    void changed();

private:
    void readDatagrams();
    void expire();

    QHostAddress m_listenAddress {QHostAddress::AnyIPv4};
    quint16 m_port = AnnouncePort;
    QUdpSocket *m_socket = nullptr;
    QTimer m_timer;
    QMap<QString, GameAnnouncement> m_games;
    QString m_error;
};

} // namespace tessarine
