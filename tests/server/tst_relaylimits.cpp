// Hostile and careless peers: each one is cut off within its limit, with a plain sentence where
// the peer can still read one, and the relay goes on serving everyone else.

#include "relayworld.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace tessarine;

namespace {

// Drives a relay through RelayWorld with lowered RelayLimits and checks that each kind of
// misbehaving peer is cut off or refused at its limit while other peers and the server keep
// working. Each test slot builds its own world, opens a room, joins peers and provokes one limit.
// It then reads the outcome from the frames the peers saw (often the "reason" text via reasonOf),
// from the relay's drop, refusal and ignore counters, and from world.serving() at the end. WAIT
// and QTest::qWaitFor spin the event loop until a condition holds. Where a burst races the relay's
// refill, upper bounds are checked rather than exact counts.
QString reasonOf(const json &frame)
{
    // Yields an empty string unless the frame is an object whose "reason" is a string, so a wrong
    // or missing frame shows up as a failed comparison with the expected sentence.
    return frame.is_object() && frame["reason"].is_string()
        ? QString::fromStdString(frame["reason"].get<std::string>())
        : QString();
}

int httpStatus(quint16 port, const QString &path)
{
    // The reply is declared after the manager, so the unique_ptr deletes it before the manager
    // goes out of scope.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)))));
    // Returns -1 if the reply does not finish within WaitMs; otherwise the status attribute, which
    // converts to 0 when the reply carries no HTTP status.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, WaitMs))
        return -1;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Both sides of the flood test get this sentence: the admitted joiner reads it in "end", the host
// in "refused".
const QString TooFast = QStringLiteral(
    "Too many messages came too quickly, so the Tessarine server closed the connection.");

} // namespace

// Each private slot runs as a separate QtTest case; oversizedFramesEndTheSender also runs once per
// row of its _data table.
class TestRelayLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oversizedFramesEndTheSender_data();
    void oversizedFramesEndTheSender();
    void binaryAndMalformedFramesAreIgnored();
    void floodsAreCut();
    void framesBeforeAdmissionAreBounded();
    void receiverThatNeverReadsIsDropped();
    void connectionsPerAddress();
    void roomsPerAddressAndJoinersPerRoom();
    void codeGuessingLocksTheGuesserOnly();
    void silentPeersAreDropped();
};

void TestRelayLimits::oversizedFramesEndTheSender_data()
{
    // The size test runs once from each side, because host and joiner frames have separate limits.
    QTest::addColumn<bool>("fromHost");
    QTest::newRow("joiner") << false;
    QTest::newRow("host") << true;
}

void TestRelayLimits::oversizedFramesEndTheSender()
{
    QFETCH(bool, fromHost);
    RelayLimits limits;
    // The two sides get different limits so the wrong one would show: 1000 would already reject
    // the host's 3000-byte frame.
    limits.joinerFrameBytes = 1000;
    limits.hostFrameBytes = 3000;
    RelayWorld world(limits);
    Room room = world.openRoom();
    Joiner joiner = world.join(room);

    if (fromHost) {
        // At the limit it passes; one byte over and the host's connection ends.
        const json fits = {{"t", "to"}, {"cid", joiner.cid}, {"data", std::string(2969, 'a')}};
        // The envelope around data takes 31 bytes here, so 2969 characters of data make exactly
        // 3000 bytes of serialised JSON, and the 2970-character frame below makes 3001, one over.
        QCOMPARE(fits.dump().size(), size_t(3000));
        room.host->send(fits);
        WAIT(joiner.client->messages.size() == 1);
        json over = fits;
        over["data"] = std::string(2970, 'b');
        room.host->send(over);
        QVERIFY(room.host->waitClosed());
        WAIT(joiner.client->has("away"));
        // Two messages: the data of the frame that fit, then "away" once the host's connection is
        // gone; the oversized frame never reached the joiner.
        QCOMPARE(joiner.client->messages.size(), 2);
    } else {
        // The joiner's limit counts its raw text frame. 1000 ASCII characters pass and arrive at
        // the host wrapped in "from", and 1001 close the joiner.
        joiner.client->sendText(QString(1000, u'a'));
        WAIT(room.host->has("from"));
        joiner.client->sendText(QString(1001, u'b'));
        QVERIFY(joiner.client->waitClosed());
        WAIT(room.host->has("close"));
        // Only the first frame was forwarded; the host learns of the cut through "close".
        QCOMPARE(room.host->all("from").size(), 1);
    }
    // Either way exactly one connection is counted under "too-big", and the server still answers
    // afterwards.
    WAIT(world.drops("too-big") == 1);
    QVERIFY(world.serving());
}

void TestRelayLimits::binaryAndMalformedFramesAreIgnored()
{
    RelayWorld world;
    Room room = world.openRoom();
    Joiner joiner = world.join(room);

    // Binary frames, from either side, are ignored without closing the sender.
    room.host->socket.sendBinaryMessage("binary");
    // 200000 levels of bracket nesting, 400000 characters in all, checks that very deep JSON is
    // ignored without ending the host's connection.
    const QString nested = QString(200'000, u'[') + QString(200'000, u']');
    const QStringList junk {
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral("\"to\""),
        QStringLiteral("{\"t\":\"to\""),
        nested,
        QStringLiteral(R"({"t":"to","cid":"%1"})").arg(QString::fromStdString(joiner.cid)),
        QStringLiteral(R"({"t":"to","cid":"%1","data":5})").arg(QString::fromStdString(joiner.cid)),
        QStringLiteral(R"({"t":"to","cid":"%1","data":{"t":"x"}})")
            .arg(QString::fromStdString(joiner.cid)),
        QStringLiteral(R"({"t":"to","cid":"nobody","data":"x"})"),
        QStringLiteral(R"({"t":["to"],"data":"x"})"),
        QStringLiteral(R"({"t":"all","data":"x","t":"nope"})"),
        QStringLiteral(R"({"t":"admit"})"),
        QStringLiteral(R"({"t":"kick","cid":7})"),
        QStringLiteral(R"({"x":{"t":"end","data":"x"}})"),
    };
    // Every junk frame goes on the host's socket before its valid "to" frame below, so anything
    // wrongly forwarded would reach the joiner ahead of "after".
    for (const QString &frame : junk)
        room.host->sendText(frame);
    joiner.client->socket.sendBinaryMessage("binary");
    joiner.client->sendText(QStringLiteral("after"));
    room.host->send({{"t", "to"}, {"cid", joiner.cid}, {"data", "after"}});

    WAIT(joiner.client->has("") || joiner.client->messages.contains(QStringLiteral("after")));
    // Once "after" has arrived, the exact list shows that nothing from the junk list got through
    // before it.
    QCOMPARE(joiner.client->messages, QStringList {QStringLiteral("after")});
    WAIT(room.host->has("from"));
    // The joiner's binary frame is not forwarded either: the host hears exactly one "from",
    // carrying the text "after".
    QCOMPARE(room.host->all("from").size(), 1);
    JCOMPARE(room.host->all("from").at(0)["data"], "after");
    QVERIFY(!room.host->closed && !joiner.client->closed);
    RelayMetrics &m = world.server.relay().metrics();
    // Two binary frames, one per side. Only five of the fourteen junk texts are counted as
    // malformed, and the test pins that number exactly.
    QCOMPARE(m.ignored["binary"], quint64(2));
    QCOMPARE(m.ignored["malformed"], quint64(5));
    QVERIFY(world.serving());
}

void TestRelayLimits::floodsAreCut()
{
    RelayLimits limits;
    // The joiner is flooded first and the host second, in the same room, so "other" sees only the
    // host's burst.
    limits.joinerFramesPerSecond = 5;
    limits.hostFramesPerSecond = 10;
    RelayWorld world(limits);
    Room room = world.openRoom();
    Joiner flooder = world.join(room);
    Joiner other = world.join(room);

    // An admitted player reads "end" with the reason.
    for (int i = 0; i < 100; ++i)
        flooder.client->sendText(QStringLiteral("edit %1").arg(i));
    // A hundred frames in one go overrun the burst at once; the admitted joiner is told why in an
    // "end" frame before it is closed.
    QVERIFY(flooder.client->waitClosed());
    QCOMPARE(reasonOf(flooder.client->wait("end")), TooFast);
    WAIT(room.host->has("close"));
    // The burst allowance is twice the rate; a little refill may come on top while it is sent.
    QVERIFY(room.host->all("from").size() <= 12);

    for (int i = 0; i < 200; ++i)
        room.host->send({{"t", "all"}, {"data", "x"}});
    QVERIFY(room.host->waitClosed());
    // The host is told the same sentence, but in a "refused" frame.
    QCOMPARE(reasonOf(room.host->wait("refused")), TooFast);
    WAIT(other.client->has("away"));
    // Twice the host rate of 10 gives 20 frames of burst; 24 leaves room for refill while they are
    // sent, as the 12 allowed above do for the joiner.
    QVERIFY(other.client->messages.count(QStringLiteral("x")) <= 24);
    // One rate drop for the joiner and one for the host.
    QVERIFY(world.drops("rate") == 2);
    QVERIFY(world.serving());
}

void TestRelayLimits::framesBeforeAdmissionAreBounded()
{
    RelayLimits limits;
    // Three frames from a joiner not yet admitted are forwarded to the host, then the joiner is
    // refused and closed.
    limits.earlyFrames = 3;
    RelayWorld world(limits);
    Room room = world.openRoom();
    // The false argument leaves this joiner waiting for admission, so the early-frame count
    // applies to it.
    Joiner early = world.join(room, false);
    for (int i = 0; i < 50; ++i)
        early.client->sendText(QStringLiteral("{\"t\":\"hello\"}"));
    QVERIFY(early.client->waitClosed());
    QCOMPARE(reasonOf(early.client->wait("refused")),
             QStringLiteral("Too many messages came before the host let you in, so the Tessarine "
                            "server closed the connection."));
    WAIT(room.host->has("close"));
    QCOMPARE(room.host->all("from").size(), 3);

    // Once admitted, a joiner is no longer counted this way.
    Joiner admitted = world.join(room);
    for (int i = 0; i < 10; ++i)
        admitted.client->sendText(QStringLiteral("{\"t\":\"edit\"}"));
    // 3 early frames plus the admitted joiner's 10 make 13; the admitted joiner sends more than
    // earlyFrames and is not closed.
    WAIT(room.host->all("from").size() == 13);
    QVERIFY(!admitted.client->closed);
}

void TestRelayLimits::receiverThatNeverReadsIsDropped()
{
    RelayWorld world;
    Room room = world.openRoom();
    Joiner reader = world.join(room);
    // RawPeer upgrades to a WebSocket on the room's join path and then stops reading, so frames
    // for it pile up at the relay.
    RawPeer stuck(world.server.port(), "/join/" + room.code.toLatin1());
    QVERIFY(stuck.waitUpgraded());
    stuck.stopReading();
    WAIT(room.host->all("open").size() == 2);
    // The second "open" belongs to the stuck peer; the first was reader's.
    const std::string cid = room.host->all("open").constLast()["cid"];
    QVERIFY(cid != reader.cid);
    // Admitting it makes it a target of the "all" frames below.
    room.host->send({{"t", "admit"}, {"cid", cid}});

    // Far more than the network and the relay's limit hold, a frame at a time.
    const std::string megabyte(1024 * 1024, 'x');
    int sent = 0;
    // Sends until the host hears "close" for the stuck peer, and never more than 200 frames.
    while (!room.host->has("close") && sent < 200) {
        room.host->send({{"t", "all"}, {"data", megabyte}});
        ++sent;
        // Waiting for the host's own socket to flush each frame keeps the backlog at the relay,
        // not in the test's send buffer.
        QVERIFY(QTest::qWaitFor([&] { return room.host->socket.bytesToWrite() == 0; }, WaitMs));
        // A 1 ms pause lets the event loop deliver what has arrived, including a possible "close".
        QTest::qWait(1);
    }
    WAIT(room.host->has("close"));
    // The closed cid is the stuck peer's, and it counts as one backpressure drop.
    JCOMPARE(room.host->all("close").at(0)["cid"], cid);
    QCOMPARE(world.drops("backpressure"), quint64(1));
    // The reader got every frame.
    WAIT(reader.client->messages.size() == sent);
    QVERIFY(!reader.client->closed);
    QVERIFY(world.serving());
}

void TestRelayLimits::connectionsPerAddress()
{
    RelayLimits limits;
    limits.connectionsPerIp = 4;
    // A short head timeout lets the silent sockets below be closed quickly.
    limits.headTimeoutMs = 300;
    RelayWorld world(limits);
    {
        Room room = world.openRoom();
        Joiner a = world.join(room);
        Joiner b = world.join(room);
        Joiner c = world.join(room);
        Client fifth(world.url(QStringLiteral("/join/") + room.code));
        QCOMPARE(reasonOf(fifth.wait("refused")),
                 QStringLiteral("Too many connections come from your network. Close a game and "
                                "try again."));
        QVERIFY(fifth.waitClosed());
        // Plain HTTP on the same port counts against the same quota: with four connections open,
        // /healthz answers 429.
        QCOMPARE(httpStatus(world.server.port(), QStringLiteral("/healthz")), 429);
        // A connection that ends gives its place back.
        c.client->socket.close();
        WAIT(room.host->has("close"));
        Joiner again = world.join(room);
        QVERIFY(again.client && !again.client->closed);
    }
    // Connections that never send a request count too, until they time out.
    WAIT(world.server.metricsText().contains("tessarine_relay_connections 0\n"));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    // Four raw TCP connections that never send a request fill the quota.
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, world.server.port());
    }
    // With those four open, even a host from the same address is refused.
    Client turnedAway(world.url(QStringLiteral("/host?v=2")));
    QVERIFY(turnedAway.wait("refused").is_object());
    // The 300 ms head timeout then closes each silent socket.
    for (auto &socket : silent)
        WAIT(socket->state() == QAbstractSocket::UnconnectedState);
    QVERIFY(world.serving());
}

void TestRelayLimits::roomsPerAddressAndJoinersPerRoom()
{
    RelayLimits limits;
    // Two rooms per address and two joiners per room.
    limits.roomsPerIp = 2;
    limits.joinersPerRoom = 2;
    RelayWorld world(limits);
    Room first = world.openRoom();
    Room second = world.openRoom();
    // A third room from the same address is refused.
    Client third(world.url(QStringLiteral("/host?v=2")));
    QCOMPARE(reasonOf(third.wait("refused")),
             QStringLiteral("Too many games are open from your network. End one and try again."));
    // A room whose host is away still counts; an ended one does not.
    second.host->socket.abort();
    Client fourth(world.url(QStringLiteral("/host?v=2")));
    QVERIFY(fourth.wait("refused").is_object());
    // Ending the first room removes it, so the rooms gauge falls to 1 (the away room) and a new
    // room fits.
    first.host->send({{"t", "end"}, {"data", "bye"}});
    WAIT(world.server.relay().gauges().rooms == 1);
    Room reopened = world.openRoom();
    QVERIFY(reopened.host);

    Joiner a = world.join(reopened);
    // One admitted and one waiting joiner: both count toward joinersPerRoom, so the next join is
    // refused as full.
    Joiner b = world.join(reopened, false);
    Client full(world.url(QStringLiteral("/join/") + reopened.code));
    QCOMPARE(reasonOf(full.wait("refused")), QStringLiteral("This game is full."));
    // Closing the waiting joiner frees its place for c.
    b.client->socket.close();
    WAIT(reopened.host->has("close"));
    Joiner c = world.join(reopened);
    QVERIFY(c.client && !c.client->closed);
}

void TestRelayLimits::codeGuessingLocksTheGuesserOnly()
{
    RelayLimits limits;
    // Three wrong codes within one second lock the address that tried them.
    limits.codeMisses = 3;
    limits.codeMissWindowMs = 1000;
    // The "who" checks below show that in this world the relay takes the peer's address from the
    // last X-Forwarded-For entry, so one machine can pose as several addresses.
    RelayWorld world(limits, true);
    Room room = world.openRoom();
    const auto from = [&](const QByteArray &address, const QString &code) {
        QNetworkRequest request(world.url(QStringLiteral("/join/") + code));
        request.setRawHeader("X-Forwarded-For", "10.9.9.9, " + address);
        return std::make_unique<Client>(request);
    };
    const QString noGame =
        QStringLiteral("There's no game with that code. Check the code on the host's screen.");
    // Three misses from one address, each a code no room has, reach codeMisses.
    for (const QString &guess :
         {QStringLiteral("AAAAAA"), QStringLiteral("BBBBBB"), QStringLiteral("CCCCCC")}) {
        auto guesser = from("198.51.100.7", guess);
        QCOMPARE(reasonOf(guesser->wait("refused")), noGame);
    }
    // The right code from the guesser's address is refused now; from elsewhere it works.
    auto locked = from("198.51.100.7", room.code);
    QCOMPARE(reasonOf(locked->wait("refused")),
             QStringLiteral("Too many wrong codes were tried from your network. Wait a minute "
                            "and try again."));
    // A neighbouring address shares no count and gets in; the host hears it with its own address
    // in "who".
    auto neighbour = from("198.51.100.8", room.code);
    const json open = room.host->wait("open");
    JCOMPARE(open["who"], "198.51.100.8");
    QVERIFY(neighbour->waitOpen());

    // After the window the guesser may try again.
    QTest::qWait(int(limits.codeMissWindowMs) + 200);
    auto later = from("198.51.100.7", room.code);
    // The second "open" is the former guesser's.
    WAIT(room.host->all("open").size() == 2);
    JCOMPARE(room.host->all("open").at(1)["who"], "198.51.100.7");
    QCOMPARE(world.refusals("unknown-code"), quint64(3));
    QCOMPARE(world.refusals("code-guessing"), quint64(1));
}

void TestRelayLimits::silentPeersAreDropped()
{
    RelayLimits limits;
    // Pings go out every 100 ms, and a peer silent for 600 ms is dropped.
    limits.pingIntervalMs = 100;
    limits.idleTimeoutMs = 600;
    limits.headTimeoutMs = 300;
    // Request heads are cut off after 300 ms or above 1024 bytes.
    limits.headBytes = 1024;
    RelayWorld world(limits);
    Room room = world.openRoom();
    Joiner quiet = world.join(room);
    // Upgraded, then never a byte back: no pongs, nothing read.
    RawPeer halfOpen(world.server.port(), "/join/" + room.code.toLatin1());
    QVERIFY(halfOpen.waitUpgraded());
    halfOpen.stopReading();
    WAIT(room.host->all("open").size() == 2);
    const std::string cid = room.host->all("open").constLast()["cid"];
    WAIT(room.host->has("close"));
    JCOMPARE(room.host->all("close").at(0)["cid"], cid);
    // It is counted once, as idle.
    QCOMPARE(world.drops("idle"), quint64(1));
    // Peers that answer pings stay, however quiet they are.
    QVERIFY(!quiet.client->closed && !room.host->closed);

    // A request head that never ends, or one too large, is not waited for.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, world.server.port());
    // A single request line with no blank line to end the head; the server closes the connection
    // after headTimeoutMs.
    slow.write("GET /healthz HTTP/1.1\r\n");
    WAIT(slow.state() == QAbstractSocket::UnconnectedState);
    QTcpSocket large;
    large.connectToHost(QHostAddress::LocalHost, world.server.port());
    // A 4000-byte header exceeds headBytes of 1024, and the server replies 431 instead of closing
    // silently.
    large.write("GET /healthz HTTP/1.1\r\nX-Padding: " + QByteArray(4000, 'x') + "\r\n\r\n");
    // Either data or a closed socket ends the wait, so a silent close fails the check below
    // instead of hanging.
    WAIT(large.bytesAvailable() > 0 || large.state() == QAbstractSocket::UnconnectedState);
    QVERIFY(large.readAll().startsWith("HTTP/1.1 431"));
    QVERIFY(world.serving());
}

QTEST_GUILESS_MAIN(TestRelayLimits)
#include "tst_relaylimits.moc"
