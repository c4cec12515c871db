// The relay as hosts and joiners use it: rooms, the frames between the two sides, resuming, the
// end of a room, and the plain HTTP pages on the same port.

#include "relayworld.h"
#include "server/secrets.h"
#include "support/selfsignedtls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSslKey>

using namespace tessarine;

// Exercises the relay's protocol end to end. Hosts open rooms over /host?v=2, joiners reach them
// over /join/ plus the code, and the host addresses each joiner by the cid it learns from an
// "open" frame. Joiner text reaches the host as "from" frames carrying the cid, and the host's
// "to", "all", "end", "kick" and "admit" frames steer delivery and admission. Most slots use real
// sockets through RelayWorld; the last drives Relay directly with a recording output and a fixed
// clock to take over a room whose state is handed in. Results are read from peer message lists,
// gauges, metrics and captured logs.
class TestRelayProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roomsHaveFreshCodesAndTokens();
    void hostVersionIsChecked_data();
    void hostVersionIsChecked();
    void framesFlowBetweenHostAndJoiners();
    void kickAndLeaveAreReportedToTheHost();
    void endDeliversAndClosesEveryJoiner();
    void resumeNeedsTheRightToken();
    void roomEndsWhenTheHostDoesNotComeBack();
    void unknownAndAwayCodesAreRefused();
    void tlsServesWssAndHttps();
    void plainHttpOnTheSamePort_data();
    void plainHttpOnTheSamePort();
    void aRoomTakenOverResumesWithItsJoiners();
};

void TestRelayProtocol::roomsHaveFreshCodesAndTokens()
{
    RelayWorld world;
    // Six symbols from an alphabet without I, L, O, 0 or 1.
    const QRegularExpression code(QStringLiteral("^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{6}$"));
    // 24 lowercase hex characters.
    const QRegularExpression token(QStringLiteral("^[0-9a-f]{24}$"));
    QSet<QString> codes;
    QSet<QString> tokens;
    std::vector<Room> rooms;
    for (int i = 0; i < 5; ++i) {
        rooms.push_back(world.openRoom());
        QVERIFY2(code.match(rooms.back().code).hasMatch(), qPrintable(rooms.back().code));
        QVERIFY2(token.match(rooms.back().resume).hasMatch(), qPrintable(rooms.back().resume));
        codes.insert(rooms.back().code);
        tokens.insert(rooms.back().resume);
    }
    // Five rooms give five distinct codes and five distinct tokens.
    QCOMPARE(codes.size(), 5);
    QCOMPARE(tokens.size(), 5);

    // The generator alone, many times: only the alphabet, every character of it in use.
    QSet<QChar> seen;
    // 2000 codes make 12000 characters, enough that every symbol of RoomCodeAlphabet is expected
    // to appear at least once.
    for (int i = 0; i < 2000; ++i) {
        const QString c = randomRoomCode();
        QVERIFY(code.match(c).hasMatch());
        for (QChar ch : c)
            seen.insert(ch);
    }
    QCOMPARE(seen.size(), int(RoomCodeAlphabet.size()));
    // sameSecret is checked with equal input, with a differing last character and with an input
    // one character short.
    QVERIFY(sameSecret("0123456789abcdef01234567", "0123456789abcdef01234567"));
    QVERIFY(!sameSecret("0123456789abcdef01234567", "0123456789abcdef01234568"));
    QVERIFY(!sameSecret("0123456789abcdef01234567", "0123456789abcdef0123456"));
}

void TestRelayProtocol::hostVersionIsChecked_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");
    const QString old = QStringLiteral(
        "Your copy of Tessarine is too old to play online. Update it and try again.");
    // A missing, older or non-numeric v counts as too old, and 3 is newer than this server; v=2,
    // used everywhere else, is accepted.
    QTest::newRow("missing") << QString() << old;
    QTest::newRow("1") << QStringLiteral("?v=1") << old;
    QTest::newRow("text") << QStringLiteral("?v=two") << old;
    QTest::newRow("3") << QStringLiteral("?v=3")
                       << QStringLiteral("This Tessarine server is older than your copy of "
                                         "Tessarine and can't host its games yet.");
}

void TestRelayProtocol::hostVersionIsChecked()
{
    QFETCH(QString, query);
    QFETCH(QString, reason);
    RelayWorld world;
    Client host(world.url(QStringLiteral("/host") + query));
    const json refused = host.wait("refused");
    QVERIFY(refused.is_object());
    QCOMPARE(QString::fromStdString(refused["reason"].get<std::string>()), reason);
    QVERIFY(host.waitClosed());
    // A refused host gets no "room" frame, and no room is created.
    QVERIFY(!host.has("room"));
    QCOMPARE(world.server.relay().gauges().rooms, 0);
}

void TestRelayProtocol::framesFlowBetweenHostAndJoiners()
{
    RelayWorld world;
    Room room = world.openRoom();
    // Codes are matched whatever their case.
    auto lower =
        std::make_unique<Client>(world.url(QStringLiteral("/join/") + room.code.toLower()));
    // The host learns of each new joiner from an "open" frame carrying the peer's address and a
    // fresh cid.
    const json open = room.host->wait("open");
    QVERIFY(open.is_object());
    JCOMPARE(open["who"], "127.0.0.1");
    QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9]{1,16}$"))
                .match(QString::fromStdString(open["cid"].get<std::string>()))
                .hasMatch());
    // The joiner is put together by hand because its cid comes from the "open" frame just read; it
    // is admitted next.
    Joiner a {std::move(lower), open["cid"].get<std::string>()};
    QVERIFY(a.client->waitOpen());
    room.host->send({{"t", "admit"}, {"cid", a.cid}});
    Joiner b = world.join(room);
    // Left unadmitted, so it shows which frames reach waiting joiners.
    Joiner waiting = world.join(room, false);
    QVERIFY(b.client && waiting.client);
    QVERIFY(a.cid != b.cid && b.cid != waiting.cid);

    // Joiner → host: each text frame arrives as "from" with its cid, unchanged.
    const QString hello = QStringLiteral(R"({"t":"hello","name":"Zoë \"Z\"","v":2})");
    waiting.client->sendText(hello);
    b.client->sendText(QStringLiteral("not even JSON"));
    WAIT(room.host->all("from").size() == 2);
    // Two sockets: either may be heard first.
    QList<json> from = room.host->all("from");
    // Puts waiting's frame first, whichever socket was heard first.
    if (from.at(0)["cid"] != waiting.cid)
        std::swap(from[0], from[1]);
    JCOMPARE(from.at(0)["cid"], waiting.cid);
    JCOMPARE(from.at(0)["data"], hello.toStdString());
    JCOMPARE(from.at(1)["cid"], b.cid);
    JCOMPARE(from.at(1)["data"], "not even JSON");

    // Host → joiners: "to" reaches one joiner, admitted or not; "all" only admitted ones,
    // minus "except".
    room.host->send({{"t", "to"}, {"cid", waiting.cid}, {"data", R"({"t":"refused","x":1})"}});
    room.host->send({{"t", "all"}, {"data", R"({"t":"edit","n":1})"}});
    room.host->send({{"t", "all"}, {"data", R"({"t":"edit","n":2})"}, {"except", a.cid}});
    // The "done" frames go last. A socket keeps order, so once each joiner has "done", everything
    // sent to it earlier has arrived and the lists can be compared exactly.
    room.host->send({{"t", "to"}, {"cid", a.cid}, {"data", R"({"t":"done"})"}});
    room.host->send({{"t", "to"}, {"cid", b.cid}, {"data", R"({"t":"done"})"}});
    room.host->send({{"t", "to"}, {"cid", waiting.cid}, {"data", R"({"t":"done"})"}});
    WAIT(a.client->has("done") && b.client->has("done") && waiting.client->has("done"));
    // a misses n=2 through "except", b gets both, and waiting gets neither "all" frame.
    QCOMPARE(
        a.client->messages,
        QStringList({QStringLiteral(R"({"t":"edit","n":1})"), QStringLiteral(R"({"t":"done"})")}));
    QCOMPARE(
        b.client->messages,
        QStringList({QStringLiteral(R"({"t":"edit","n":1})"),
                     QStringLiteral(R"({"t":"edit","n":2})"), QStringLiteral(R"({"t":"done"})")}));
    QCOMPARE(waiting.client->messages,
             QStringList(
                 {QStringLiteral(R"({"t":"refused","x":1})"), QStringLiteral(R"({"t":"done"})")}));
    QVERIFY(!a.client->closed && !b.client->closed && !waiting.client->closed);
}

void TestRelayProtocol::kickAndLeaveAreReportedToTheHost()
{
    RelayWorld world;
    Room room = world.openRoom();
    Joiner kicked = world.join(room);
    Joiner leaving = world.join(room);
    Joiner staying = world.join(room);

    // The data goes out before the kick, so the kicked joiner reads exactly this one message
    // before it is closed.
    room.host->send({{"t", "to"}, {"cid", kicked.cid}, {"data", R"({"t":"end","reason":"x"})"}});
    room.host->send({{"t", "kick"}, {"cid", kicked.cid}});
    QVERIFY(kicked.client->waitClosed());
    QCOMPARE(kicked.client->messages.size(), 1);
    WAIT(room.host->has("close"));
    JCOMPARE(room.host->all("close").at(0)["cid"], kicked.cid);

    // A joiner that closes its own socket is reported to the host as a second "close" with its
    // cid.
    leaving.client->socket.close();
    WAIT(room.host->all("close").size() == 2);
    JCOMPARE(room.host->all("close").at(1)["cid"], leaving.cid);

    // Frames for joiners that are gone go nowhere; the others still get theirs.
    room.host->send({{"t", "to"}, {"cid", kicked.cid}, {"data", "lost"}});
    room.host->send({{"t", "all"}, {"data", "still here"}});
    WAIT(staying.client->messages.contains(QStringLiteral("still here")));
    QVERIFY(!staying.client->closed);
}

void TestRelayProtocol::endDeliversAndClosesEveryJoiner()
{
    RelayWorld world;
    Room room = world.openRoom();
    Joiner admitted = world.join(room);
    Joiner waiting = world.join(room, false);
    // The host's "end" carries its own text, which every joiner, waiting ones included, gets
    // verbatim before it is closed.
    const std::string end = R"({"t":"end","reason":"Sam ended the game."})";
    room.host->send({{"t", "end"}, {"data", end}});
    QVERIFY(admitted.client->waitClosed());
    QVERIFY(waiting.client->waitClosed());
    QCOMPARE(admitted.client->messages, QStringList {QString::fromStdString(end)});
    QCOMPARE(waiting.client->messages, QStringList {QString::fromStdString(end)});
    // The room is gone at once, and a log line names its code.
    QCOMPARE(world.server.relay().gauges().rooms, 0);
    QVERIFY2(world.logs.contains(QStringLiteral("room %1 ended by the host").arg(room.code)),
             qPrintable(world.logs.join(u'\n')));

    // The code is gone with the room.
    Client late(world.url(QStringLiteral("/join/") + room.code));
    QVERIFY(late.waitClosed());
    QVERIFY(late.has("refused"));
    // The host keeps its connection until it closes it; the relay does not end it.
    QVERIFY(!room.host->closed);
}

void TestRelayProtocol::resumeNeedsTheRightToken()
{
    RelayWorld world;
    Room room = world.openRoom();
    Joiner a = world.join(room);
    Joiner b = world.join(room, false);
    Joiner gone = world.join(room);
    // Sent through the relay so the log check at the end can show that frame contents never reach
    // the logs.
    const std::string secret = "a square's letter nobody logs";
    a.client->sendText(QString::fromStdString(secret));
    WAIT(room.host->has("from"));

    // Aborting the host makes the room away, and every joiner hears "away".
    room.host->socket.abort();
    WAIT(a.client->has("away") && b.client->has("away") && gone.client->has("away"));
    // A joiner that leaves while the host is away is missing from the "joiners" list on resume.
    gone.client->socket.close();
    QVERIFY(gone.client->waitClosed());
    // Frames a joiner sends while the host is away are not kept for it.
    a.client->sendText(QStringLiteral("while away"));

    const QString wrongToken =
        QString(room.resume).replace(0, 1, room.resume[0] == u'a' ? u'b' : u'a');
    // Four bad resumes (wrong token, unknown code, code without token, token without code) all get
    // the same ended-game reason.
    for (const QString &resume :
         {room.code + u'.' + wrongToken, QStringLiteral("ZZZZZZ.") + room.resume, room.code,
          QStringLiteral(".") + room.resume}) {
        Client wrong(world.url(QStringLiteral("/host?v=2&resume=") + resume));
        const json refused = wrong.wait("refused");
        QVERIFY2(refused.is_object(), qPrintable(resume));
        JCOMPARE(refused["reason"],
                 "This game has ended on the Tessarine server, so it can't be picked up again.");
        QVERIFY(wrong.waitClosed());
    }

    Client host(world.url(QStringLiteral("/host?v=2&resume=") + room.code + u'.' + room.resume));
    const json resumed = host.wait("room");
    QVERIFY(resumed.is_object());
    JCOMPARE(resumed["resumed"], true);
    JCOMPARE(resumed["code"], room.code.toStdString());
    // Only a and b remain, admitted and waiting alike, in this order.
    JCOMPARE(resumed["joiners"], json::array({a.cid, b.cid}));
    WAIT(a.client->has("back") && b.client->has("back"));
    QCOMPARE(a.client->messages,
             QStringList({QStringLiteral(R"({"t":"away"})"), QStringLiteral(R"({"t":"back"})")}));

    // The room carries on, admissions included, on the new connection.
    host.send({{"t", "all"}, {"data", "sync"}});
    WAIT(a.client->messages.contains(QStringLiteral("sync")));
    a.client->sendText(QStringLiteral("after"));
    WAIT(host.has("from"));
    // Only "after" arrives; the "while away" frame was not kept for the new host.
    QCOMPARE(host.all("from").size(), 1);
    JCOMPARE(host.all("from").at(0)["data"], "after");

    // A second resume while this host is still connected takes the room over from it.
    Client again(world.url(QStringLiteral("/host?v=2&resume=") + room.code + u'.' + room.resume));
    QVERIFY(again.wait("room").is_object());
    QVERIFY(host.waitClosed());
    QVERIFY(!a.client->closed);

    // No log line may contain the resume token or the joiner's frame text, yet the resume itself
    // is logged.
    for (const QString &line : std::as_const(world.logs)) {
        QVERIFY2(!line.contains(room.resume), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromStdString(secret)), qPrintable(line));
    }
    QVERIFY(!world.logs.filter(QStringLiteral("resumed")).isEmpty());
}

void TestRelayProtocol::roomEndsWhenTheHostDoesNotComeBack()
{
    RelayLimits limits;
    limits.resumeWindowMs = 300;
    RelayWorld world(limits);
    Room room = world.openRoom();
    Joiner a = world.join(room);
    Joiner b = world.join(room, false);
    // With no resume inside the 300 ms window, each joiner gets "away", then "end" with the
    // host-left reason, and is closed.
    room.host->socket.abort();
    QVERIFY(a.client->waitClosed());
    QVERIFY(b.client->waitClosed());
    const QStringList expected {
        QStringLiteral(R"({"t":"away"})"),
        QStringLiteral(R"({"t":"end","reason":"The host left the game."})")};
    QCOMPARE(a.client->messages, expected);
    QCOMPARE(b.client->messages, expected);
    QCOMPARE(world.server.relay().gauges().rooms, 0);

    // Once the room has ended, even the right code and token are refused.
    Client late(world.url(QStringLiteral("/host?v=2&resume=") + room.code + u'.' + room.resume));
    QVERIFY(late.wait("refused").is_object());
}

void TestRelayProtocol::unknownAndAwayCodesAreRefused()
{
    RelayWorld world;
    for (const QString &code :
         {QStringLiteral("AAAAAA"), QString(), QString(40, u'A'), QStringLiteral("%00%FF")}) {
        Client joiner(world.url(QStringLiteral("/join/") + code));
        const json refused = joiner.wait("refused");
        QVERIFY2(refused.is_object(), qPrintable(code));
        JCOMPARE(refused["reason"],
                 "There's no game with that code. Check the code on the host's screen.");
        QVERIFY(joiner.waitClosed());
    }

    Room room = world.openRoom();
    room.host->socket.abort();
    // While the host is away, joins are refused with a different reason than unknown codes get.
    WAIT(world.server.relay().gauges().roomsAway == 1);
    Client joiner(world.url(QStringLiteral("/join/") + room.code));
    const json refused = joiner.wait("refused");
    QVERIFY(refused.is_object());
    JCOMPARE(refused["reason"], "The host's connection dropped. Try again in a minute.");
}

void TestRelayProtocol::plainHttpOnTheSamePort_data()
{
    // Each row builds a fresh world with one room, one admitted joiner, one frame to it and one
    // refused stranger, so the metric values are exact.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contains");
    QTest::newRow("healthz") << QStringLiteral("/healthz") << 200 << QStringLiteral("ok");
    QTest::newRow("metrics") << QStringLiteral("/metrics") << 200
                             << QStringLiteral("tessarine_relay_rooms 1\n");
    QTest::newRow("refusals") << QStringLiteral("/metrics") << 200
                              << QStringLiteral(
                                     "tessarine_relay_refusals_total{reason=\"unknown-code\"} 1\n");
    // "room" and "open" to the host, one frame to the joiner, the refusal to the stranger.
    QTest::newRow("frames") << QStringLiteral("/metrics") << 200
                            << QStringLiteral("tessarine_relay_frames_out_total 4\n");
    QTest::newRow("tv page") << QStringLiteral("/tv") << 200
                             << QStringLiteral("Watch a game on this TV");
    QTest::newRow("not a page") << QStringLiteral("/nothing") << 404 << QString();
    // /host without a WebSocket upgrade is not a page.
    QTest::newRow("host without upgrade") << QStringLiteral("/host?v=2") << 404 << QString();
}

void TestRelayProtocol::plainHttpOnTheSamePort()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, contains);
    RelayWorld world;
    Room room = world.openRoom();
    Joiner joiner = world.join(room);
    room.host->send({{"t", "to"}, {"cid", joiner.cid}, {"data", "x"}});
    WAIT(joiner.client->messages.size() == 1);
    // This stranger's unknown code is the refusal the "refusals" row counts.
    Client stranger(world.url(QStringLiteral("/join/NOSUCH")));
    QVERIFY(stranger.waitClosed());

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(world.server.port()).arg(path)))));
    WAIT(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    const QString body = QString::fromUtf8(reply->readAll());
    QVERIFY2(body.contains(contains), qPrintable(body));
}

void TestRelayProtocol::tlsServesWssAndHttps()
{
    RelayServer::Options options = RelayWorld::options({});
    // A self-signed certificate, whose SSL errors the clients below ignore so their connections go
    // through.
    options.tls = testing::selfSignedTls();
    QVERIFY(!options.tls->privateKey().isNull() && !options.tls->localCertificate().isNull());
    RelayWorld world(options);
    const auto trusting = [](const QString &url) {
        auto client = std::make_unique<Client>(QUrl(url));
        // Calling ignoreSslErrors inside the sslErrors handler accepts the self-signed certificate
        // for this socket only.
        QObject::connect(&client->socket, &QWebSocket::sslErrors, &client->socket,
                         [socket = &client->socket] { socket->ignoreSslErrors(); });
        return client;
    };
    const QString base = QStringLiteral("wss://127.0.0.1:%1").arg(world.server.port());
    auto host = trusting(base + QStringLiteral("/host?v=2"));
    const json room = host->wait("room");
    QVERIFY(room.is_object());
    auto joiner = trusting(base + QStringLiteral("/join/") + QString::fromStdString(room["code"]));
    const json open = host->wait("open");
    QVERIFY(open.is_object());
    host->send({{"t", "to"}, {"cid", open["cid"]}, {"data", "over TLS"}});
    WAIT(joiner->messages.contains(QStringLiteral("over TLS")));

    // Plain ws on a TLS port gets nowhere.
    Client plain(world.url(QStringLiteral("/host?v=2")));
    // It closes without ever getting a "room" frame.
    QVERIFY(plain.waitClosed());
    QVERIFY(!plain.has("room"));

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(
        QUrl(QStringLiteral("https://127.0.0.1:%1/healthz").arg(world.server.port())))));
    // The HTTPS request accepts the certificate the same way.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [r = reply.get()] { r->ignoreSslErrors(); });
    WAIT(reply->isFinished());
    QCOMPARE(reply->readAll(), QByteArray("ok\n"));
}

// A room another node kept, taken over here: its host resumes with the right token only, its
// joiners still connected elsewhere are listed and told "back", cids go on from where the room
// was, and every change is told to the hook that keeps the shared registry.
void TestRelayProtocol::aRoomTakenOverResumesWithItsJoiners()
{
    // Records each frame the relay writes, with its connection number, instead of putting it on a
    // socket; close does nothing, so every connection stays addressable.
    struct Recorder : RelayOutput
    {
        QList<std::pair<quint64, json>> sent;
        void send(quint64 conn, const QString &text) override
        {
            // Parsed with exceptions off, so text that is not JSON is stored as a discarded value
            // instead of throwing.
            sent.append(std::pair {conn, json::parse(text.toStdString(), nullptr, false)});
        }
        void close(quint64) override { }
        // Every frame sent to one connection, in sending order.
        QList<json> to(quint64 conn) const
        {
            QList<json> list;
            for (const auto &[c, j] : sent)
                if (c == conn)
                    list.append(j);
            return list;
        }
    } out;
    // A fixed clock handed to the relay; nothing advances it in this test.
    qint64 clock = 1000;
    Relay relay(RelayLimits {}, out, [&clock] { return clock; });
    QStringList changes;
    // The second hook collects the code of each room whose state changes.
    relay.setHooks({{}, [&changes](const QString &code) { changes.append(code); }});

    const QByteArray token = randomResumeToken();
    Relay::RoomState state;
    state.code = QStringLiteral("KMN234");
    // The state keeps only the token's hash; a host must present the raw token.
    state.tokenHash = resumeTokenHash(token);
    state.hostIp = QStringLiteral("10.0.0.9");
    state.nextCid = 9; // c5 to c8 left the room before
    // c2 on connection 101 is admitted and c4 on 102 is waiting, as the frames below bear out.
    state.joiners = {{QStringLiteral("c2"), 101, true, QStringLiteral("10.0.0.1")},
                     {QStringLiteral("c4"), 102, false, QStringLiteral("10.0.0.2")}};
    QVERIFY(relay.adoptRoom(state));
    // A second adoption of the same code fails and reports no change.
    QVERIFY(!relay.adoptRoom(state)); // a room of that code is here already
    QCOMPARE(changes, QStringList {QStringLiteral("KMN234")});

    // The right code with a fresh random token is refused.
    relay.open(1,
               {QStringLiteral("10.0.0.9"), QStringLiteral("/host"),
                QStringLiteral("v=2&resume=KMN234.") + QString::fromLatin1(randomResumeToken())});
    QCOMPARE(out.to(1).value(0).value("t", ""), "refused");
    // The code is in lower case here and still matches, and the right token resumes the room.
    relay.open(2,
               {QStringLiteral("10.0.0.9"), QStringLiteral("/host"),
                QStringLiteral("v=2&resume=kmn234.") + QString::fromLatin1(token)});
    // The reply repeats the token and lists both kept joiners, and each of them is told "back".
    JCOMPARE(out.to(2).value(0),
             (json {{"t", "room"},
                    {"code", "KMN234"},
                    {"resume", token.toStdString()},
                    {"resumed", true},
                    {"joiners", {"c2", "c4"}}}));
    JCOMPARE(out.to(101).value(0), (json {{"t", "back"}}));
    JCOMPARE(out.to(102).value(0), (json {{"t", "back"}}));

    // The admitted joiner's frames reach the host; a new joiner gets the next cid.
    relay.text(101, QStringLiteral("{\"t\":\"edit\"}"));
    QCOMPARE(out.to(2).value(1).value("t", ""), "from");
    QCOMPARE(out.to(2).value(1).value("cid", ""), "c2");
    // nextCid was 9, so the new joiner is c9 and the counter moves to 10.
    relay.open(3, {QStringLiteral("10.0.0.3"), QStringLiteral("/join/KMN234"), {}});
    QCOMPARE(out.to(2).value(2).value("cid", ""), "c9");
    const std::optional<Relay::RoomState> now = relay.roomState(QStringLiteral("KMN234"));
    QVERIFY(now && now->hostHere);
    QCOMPARE(now->nextCid, quint64(10));
    QCOMPARE(now->joiners.size(), size_t(3));
    // At least the adoption, the resume and the join have been reported.
    QVERIFY(changes.size() >= 3);
}

QTEST_GUILESS_MAIN(TestRelayProtocol)
#include "tst_relayprotocol.moc"
