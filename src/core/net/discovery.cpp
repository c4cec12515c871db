/*
 * Finds hosted games on the local network over UDP. Announcer sends a JSON datagram every second
 * to every target: the app tag, version 1, and the host's payload. GameBrowser listens on
 * AnnouncePort and checks each datagram through GameAnnouncement::parse. It keeps the games by id
 * and drops any it has not heard from for more than four seconds. The free functions turn
 * dual-stack addresses back into IPv4, list interface addresses, build broadcast targets, and tell
 * whether an address is loopback, link-local or private IPv4.
 */
#include "core/net/discovery.h"

#include "core/net/messages.h"
#include "core/net/playernames.h"
#include "core/puzzle/cleantext.h"

#include <QNetworkInterface>
#include <QSet>
#include <algorithm>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

/// Games vanish from the list this long after their last datagram.
constexpr qint64 ForgetAfterMs = 4000;

} // namespace

QHostAddress plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

QStringList localAddresses()
{
    QStringList addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        // Clearing the scope id shows IPv6 addresses without a zone suffix.
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        QHostAddress shown = address;
        shown.setScopeId(QString());
        addresses.append(shown.toString());
    }
    return addresses;
}

bool isLocalNetwork(const QHostAddress &address)
{
    const QHostAddress a = plainAddress(address);
    // Null addresses are not local. IPv6 counts only when it is loopback or link-local.
    if (a.isNull())
        return false;
    if (a.isLoopback() || a.isLinkLocal())
        return true;
    if (a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 v4 = a.toIPv4Address();
    const quint32 first = v4 >> 24;
    const quint32 second = (v4 >> 16) & 0xff;
    return first == 10 || (first == 172 && second >= 16 && second <= 31)
        || (first == 192 && second == 168);
}

QStringList interfaceAddresses()
{
    QStringList addresses;
    // Loopback and IPv6 addresses are kept; broadcastTargets skips any text that does not split
    // into four dot-separated parts.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        addresses.append(address.toString());
    return addresses;
}

QStringList broadcastTargets(const QStringList &interfaceAddresses)
{
    QStringList targets {u"255.255.255.255"_s, u"127.0.0.1"_s};
    for (const QString &address : interfaceAddresses) {
        const QStringList parts = address.split(u'.');
        if (parts.size() != 4)
            continue;
        const QString target = parts.mid(0, 3).join(u'.') + u".255"_s;
        if (!targets.contains(target))
            targets.append(target);
    }
    return targets;
}

// ---- Announcer ----

Announcer::Announcer(QObject *parent)
    : QObject(parent), m_targets([] { return broadcastTargets(interfaceAddresses()); })
{
    // The default targets are worked out afresh on every announce, so interface changes are picked
    // up. The timer repeats announce each second.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Announcer::announce);
}

Announcer::~Announcer()
{
    stop();
}

void Announcer::setTargets(Targets targets, quint16 port)
{
    m_targets = std::move(targets);
    m_port = port;
}

void Announcer::start(Payload payload)
{
    // Stopping first means a second start replaces the socket and payload instead of leaving the
    // old socket sending.
    stop();
    m_payload = std::move(payload);
    m_socket = new QUdpSocket(this);
    // Sending needs no fixed port; a failed bind still lets the system pick one on first send.
    m_socket->bind(QHostAddress::AnyIPv4, 0);
    m_socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    // The first datagram goes out at once rather than a second later.
    announce();
    m_timer.start();
}

void Announcer::stop()
{
    // Nulling the socket makes running() false and turns any later announce into a no-op.
    m_timer.stop();
    if (m_socket) {
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void Announcer::announce()
{
    if (!m_socket || !m_payload)
        return;
    Json datagram {{"app", "tessarine"}, {"v", 1}};
    const Json payload = m_payload();
    // Payload keys are written after app and v, so a payload that repeats either key replaces it.
    for (const auto &[key, value] : payload.items())
        datagram[key] = value;
    const QByteArray bytes = encode(datagram).toUtf8();
    for (const QString &target : m_targets()) {
        // One unreachable network must not keep the others from hearing of the game.
        m_socket->writeDatagram(bytes, QHostAddress(target), m_port);
    }
}

// ---- GameAnnouncement ----

std::optional<GameAnnouncement> GameAnnouncement::parse(const QByteArray &datagram,
                                                        const QHostAddress &sender)
{
    // Oversized datagrams are refused before any parsing. Parsing without exceptions marks bad
    // JSON as discarded.
    if (datagram.size() > MaxAnnouncementBytes)
        return std::nullopt;
    const Json json = Json::parse(datagram.cbegin(), datagram.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    // The app must be exactly tessarine, and v must be 1.
    if (textOf(json, "app") != u"tessarine"_s || intIn(json, "v", 1, 1) != 1)
        return std::nullopt;
    const std::optional<QString> id = textOf(json, "id");
    const std::optional<QString> host = textOf(json, "host");
    const std::optional<QString> title = textOf(json, "title");
    const auto port = json.find("port");
    const auto players = json.find("players");
    const auto code = json.find("code");
    const auto color = json.find("color");
    // color may be absent, but when present it must be an integer. Every other key is required
    // with its type.
    if (!id || !host || !title || port == json.end() || !port->is_number_integer()
        || players == json.end() || !players->is_number_integer() || code == json.end()
        || !code->is_boolean() || (color != json.end() && !color->is_number_integer()))
        return std::nullopt;
    if (!isLowerAlnum(*id, 32))
        return std::nullopt;
    // Ports outside 1..65535 and player counts outside 0..MaxPlayers reject the whole
    // announcement.
    const std::optional<qint64> portNumber = intIn(json, "port", 1, 65535);
    const std::optional<qint64> playerCount = intIn(json, "players", 0, MaxPlayers);
    if (!portNumber || !playerCount)
        return std::nullopt;

    GameAnnouncement game;
    game.id = *id;
    game.host = safeName(cleanText(*host, 24));
    // A host name that cleans down to nothing is shown as Player.
    if (game.host.isEmpty())
        game.host = u"Player"_s;
    game.title = cleanText(*title, 120);
    game.port = int(*portNumber);
    game.players = int(*playerCount);
    game.code = code->get<bool>();
    // A color that intIn does not accept in 0..7 falls back to 0.
    game.color = int(intIn(json, "color", 0, 7).value_or(0));
    game.address = plainAddress(sender);
    game.lastSeen = QDateTime::currentDateTimeUtc();
    return game;
}

// ---- GameBrowser ----

GameBrowser::GameBrowser(QObject *parent) : QObject(parent)
{
    // The timer runs expire each second.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &GameBrowser::expire);
}

GameBrowser::~GameBrowser()
{
    dispose();
}

void GameBrowser::setListenAddress(const QHostAddress &address, quint16 port)
{
    m_listenAddress = address;
    m_port = port;
}

void GameBrowser::start()
{
    // Calling start again while a socket exists does nothing.
    if (m_socket)
        return;
    m_socket = new QUdpSocket(this);
    // Sharing the address lets more than one listener on this machine bind the announce port.
    if (!m_socket->bind(m_listenAddress, m_port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        // On failure the error is kept, the socket is discarded, and the timer never starts;
        // changed lets the dialog show the error.
        m_error =
            u"Could not listen for games on this network ("_s + m_socket->errorString() + u")."_s;
        m_socket->deleteLater();
        m_socket = nullptr;
        Q_EMIT changed();
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &GameBrowser::readDatagrams);
    m_timer.start();
}

void GameBrowser::dispose()
{
    m_timer.stop();
    if (m_socket) {
        // Disconnecting first stops readDatagrams from running on a socket that is only waiting
        // for deleteLater.
        m_socket->disconnect(this);
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

QList<GameAnnouncement> GameBrowser::games() const
{
    // The values come out in id order, and the stable sort keeps that order among games with the
    // same host name.
    QList<GameAnnouncement> games = m_games.values();
    std::stable_sort(
        games.begin(), games.end(),
        [](const GameAnnouncement &a, const GameAnnouncement &b) { return a.host < b.host; });
    return games;
}

void GameBrowser::readDatagrams()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // A negative pending size becomes an empty buffer, and truncate trims the buffer to what
        // was actually read.
        QByteArray datagram(qMax<qint64>(size, 0), Qt::Uninitialized);
        QHostAddress sender;
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size(), &sender);
        if (read < 0)
            continue;
        datagram.truncate(read);
        std::optional<GameAnnouncement> game = GameAnnouncement::parse(datagram, sender);
        if (!game)
            continue;
        const auto known = m_games.find(game->id);
        // The same game heard through loopback keeps the address others can reach it at.
        if (known != m_games.end() && !known->address.isLoopback() && game->address.isLoopback()) {
            known->lastSeen = game->lastSeen;
            continue;
        }
        // Any other valid datagram replaces the entry and emits changed, even when nothing in it
        // differs.
        m_games.insert(game->id, std::move(*game));
        Q_EMIT changed();
    }
}

void GameBrowser::expire()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qsizetype before = m_games.size();
    // An entry last seen 4001 ms ago is removed, while one seen exactly 4000 ms ago stays. changed
    // fires only when the count drops.
    m_games.removeIf(
        [&now](const auto &entry) { return entry.value().lastSeen.msecsTo(now) > ForgetAfterMs; });
    if (m_games.size() != before)
        Q_EMIT changed();
}

} // namespace tessarine
