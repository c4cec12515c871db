#pragma once
// Finding cast devices on the local network: one multicast DNS query for the cast service, and
// when nothing answers, a probe of the cast port across the machine's private /24 networks.

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QSslSocket>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace tessarine {

/// One device that can show the receiver application.
struct CastDevice
{
    QString id; ///< stable identity; the key it is kept under
    QString name; ///< at most 60 characters, never empty
    QHostAddress address; ///< IPv4
    quint16 port = 8009;
    QString model; ///< at most 40 characters, may be empty

    /// "Name (model) 10.0.0.5:8009".
    [[nodiscard]] QString toString() const;
    bool operator==(const CastDevice &) const = default;
};

/// The 40-byte query for "_googlecast._tcp.local" PTR records.
[[nodiscard]] QByteArray mdnsQuery();

/// The device an mDNS answer describes, or none: not a cast device, or a datagram that is not a
/// readable DNS message (short, over 64 records, a bad name, a record running past the end).
[[nodiscard]] std::optional<CastDevice> parseCastAnswer(QByteArrayView datagram,
                                                        const QHostAddress &sender);

/// Opens a TLS connection on `socket`, taking the certificate as presented (cast devices show
/// ones no public authority signed), and waits until it is encrypted, fails or time runs out.
[[nodiscard]] QCoro::Task<bool> castHandshake(QSslSocket *socket, QHostAddress address,
                                              quint16 port, std::chrono::milliseconds timeout);

/// Where and how long discovery asks; tests point it at a responder on loopback.
struct CastDiscoveryOptions
{
    QHostAddress group {QStringLiteral("224.0.0.251")};
    quint16 port = 5353;
    int rounds = 3;
    std::chrono::milliseconds wait {1000}; ///< after each round, and once more at the end
    /// The interfaces the query leaves through; all of the system's unless set.
    std::function<QList<QNetworkInterface>()> interfaces;
};

/// Asks three times, a second apart, listens one more second, and gives every device that
/// answered, one per id, sorted by name. Throws UserMessage when the socket cannot be opened.
[[nodiscard]] QCoro::Task<QList<CastDevice>> discoverCastDevices(CastDiscoveryOptions options = {});

/// The addresses the fallback probes: for each private IPv4 interface address (10/8,
/// 172.16/12, 192.168/16; never loopback) the 254 hosts of its /24 except itself, each once.
[[nodiscard]] QList<QHostAddress> castScanTargets(const QList<QHostAddress> &interfaceAddresses);

struct CastScanOptions
{
    /// The addresses to probe; castScanTargets() of the system's interfaces unless set.
    std::function<QList<QHostAddress>()> targets;
    quint16 port = 8009;
    std::chrono::milliseconds timeout {1500};
    int batch = 64;
};

/// Opens a TLS connection to the cast port of every target, a batch at a time, and gives the
/// addresses that answered as devices named "Cast device at " and the address.
[[nodiscard]] QCoro::Task<QList<CastDevice>> scanForCastDevices(CastScanOptions options = {});

} // namespace tessarine
