#pragma once

// A relay started in this process on 127.0.0.1 with the limits a test chooses, and clients that
// speak to it: real QWebSockets, and a raw socket for peers that break the rules of the wire.

#include "server/relayserver.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <memory>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

// Fails the current test and leaves the helper that could not go on.
#define REQUIRE_OR_RETURN(cond)                                                                    \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            QTest::qFail(#cond, __FILE__, __LINE__);                                               \
            return {};                                                                             \
        }                                                                                          \
    } while (false)

// Long enough for a loaded, sanitized build; a passing test never waits it out.
constexpr int WaitMs = 15000;
#define WAIT(cond) QVERIFY(QTest::qWaitFor([&] { return bool(cond); }, WaitMs))

#define JCOMPARE(actual, expected)                                                                 \
    do {                                                                                           \
        const json a_ = (actual);                                                                  \
        const json e_ = (expected);                                                                \
        QVERIFY2(a_ == e_, (a_.dump() + " != " + e_.dump()).c_str());                              \
    } while (false)

/// One WebSocket client and every text frame it has received.
class Client
{
public:
    explicit Client(const QUrl &url) : Client(QNetworkRequest(url)) { }
    explicit Client(const QNetworkRequest &request)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &m) { messages.append(m); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(request);
    }

    [[nodiscard]] bool waitOpen()
    {
        return QTest::qWaitFor(
                   [this] { return socket.state() == QAbstractSocket::ConnectedState || closed; },
                   WaitMs)
            && !closed;
    }

    void send(const json &j) { socket.sendTextMessage(QString::fromStdString(j.dump())); }
    void sendText(const QString &text) { socket.sendTextMessage(text); }

    /// The received frames of one kind ("t"), decoded; frames that are not JSON are skipped.
    [[nodiscard]] QList<json> all(const std::string &t) const
    {
        QList<json> found;
        for (const QString &m : messages) {
            const json j = json::parse(m.toStdString(), nullptr, false);
            if (j.is_object() && j.value("t", "") == t)
                found.append(j);
        }
        return found;
    }
    [[nodiscard]] bool has(const std::string &t) const { return !all(t).isEmpty(); }
    /// Waits for the first frame of a kind; a null json when none came.
    [[nodiscard]] json wait(const std::string &t)
    {
        if (!QTest::qWaitFor([&] { return has(t); }, WaitMs))
            return {};
        return all(t).constFirst();
    }
    [[nodiscard]] bool waitClosed()
    {
        return QTest::qWaitFor([this] { return closed; }, WaitMs);
    }

    QWebSocket socket;
    QStringList messages;
    bool closed = false;
};

/// A peer on a plain socket: it completes the upgrade and then does only what the test says,
/// which may be nothing at all (no reading, no pongs).
class RawPeer
{
public:
    RawPeer(quint16 port, const QByteArray &path)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET " + path
                     + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
                       "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n\r\n");
    }

    [[nodiscard]] bool waitUpgraded()
    {
        const bool ok =
            QTest::qWaitFor([this] { return socket.peek(4096).contains("\r\n\r\n"); }, WaitMs);
        return ok && socket.peek(4096).startsWith("HTTP/1.1 101");
    }

    /// Stops taking bytes from the network: what the relay sends piles up on its side.
    void stopReading() { socket.setReadBufferSize(1); }

    QTcpSocket socket;
};

/// A host's room and the joiners it has heard of.
struct Room
{
    std::unique_ptr<Client> host;
    QString code;
    QString resume;
};

struct Joiner
{
    std::unique_ptr<Client> client;
    std::string cid;
};

/// The relay under test and the lines it logged.
class RelayWorld
{
public:
    explicit RelayWorld(const tessarine::RelayLimits &limits = {}, bool trustProxy = false)
        : RelayWorld(options(limits, trustProxy))
    { }
    explicit RelayWorld(const tessarine::RelayServer::Options &options)
        : server(options, [this](const QString &line) { logs.append(line); })
    {
        QString error;
        if (!server.listen(&error))
            qFatal("relay cannot listen: %s", qPrintable(error));
    }

    [[nodiscard]] QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.port()).arg(pathAndQuery));
    }

    [[nodiscard]] static tessarine::RelayServer::Options
    options(const tessarine::RelayLimits &limits, bool trustProxy = false)
    {
        tessarine::RelayServer::Options o;
        o.trustProxy = trustProxy;
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        o.limits = limits;
        return o;
    }

    [[nodiscard]] Room openRoom()
    {
        Room room;
        room.host = std::make_unique<Client>(url(QStringLiteral("/host?v=2")));
        const json frame = room.host->wait("room");
        REQUIRE_OR_RETURN(frame.is_object() && frame["code"].is_string()
                          && frame["resume"].is_string());
        room.code = QString::fromStdString(frame["code"].get<std::string>());
        room.resume = QString::fromStdString(frame["resume"].get<std::string>());
        room.host->messages.clear();
        return room;
    }

    /// A joiner the host has heard of, admitted when asked; the host's "open" is taken.
    [[nodiscard]] Joiner join(Room &room, bool admit = true)
    {
        const qsizetype before = room.host->all("open").size();
        Joiner joiner {std::make_unique<Client>(url(QStringLiteral("/join/") + room.code)), {}};
        REQUIRE_OR_RETURN(
            QTest::qWaitFor([&] { return room.host->all("open").size() > before; }, WaitMs));
        const json open = room.host->all("open").at(before);
        REQUIRE_OR_RETURN(open["cid"].is_string());
        joiner.cid = open["cid"].get<std::string>();
        REQUIRE_OR_RETURN(joiner.client->waitOpen());
        if (admit)
            room.host->send({{"t", "admit"}, {"cid", joiner.cid}});
        return joiner;
    }

    /// The relay still opens rooms and carries frames both ways.
    [[nodiscard]] bool serving()
    {
        Room room = openRoom();
        if (!room.host)
            return false;
        Joiner joiner = join(room);
        if (!joiner.client)
            return false;
        joiner.client->sendText(QStringLiteral("{\"t\":\"hello\"}"));
        room.host->send({{"t", "all"}, {"data", "{\"t\":\"welcome\"}"}});
        return QTest::qWaitFor(
            [&] { return room.host->has("from") && joiner.client->has("welcome"); }, WaitMs);
    }

    [[nodiscard]] quint64 drops(const QByteArray &reason)
    {
        return server.relay().metrics().drops[reason];
    }
    [[nodiscard]] quint64 refusals(const QByteArray &reason)
    {
        return server.relay().metrics().refusals[reason];
    }

    tessarine::RelayServer server;
    QStringList logs;
};
