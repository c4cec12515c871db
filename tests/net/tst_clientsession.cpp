// The joiner's side: joining a real host, and how it takes what a host sends, including what a
// faulty or hostile host might send (played by a scripted WebSocket server).

#include "core/net/clientsession.h"
#include "netsupport.h"
#include "support/runtask.h"

#include <QTcpServer>
#include <QWebSocketServer>

using namespace tessarine;
using namespace testing;

namespace {

/// A WebSocket server on loopback whose frames the test writes by hand.
class ScriptedHost : public QObject
{
public:
    // Listening on port 0 lets the system pick a free loopback port, which joinScripted reads back
    // from server.serverPort(). Only the newest connection is kept in socket, and each frame it
    // sends is decoded into received.
    ScriptedHost()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, this, [this] {
            // Each new connection replaces socket. setParent hands its ownership to this object,
            // so Qt deletes it along with the ScriptedHost.
            socket = server.nextPendingConnection();
            socket->setParent(this);
            QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                             [this](const QString &text) {
                                 // Frames that fail to decode are dropped, so received holds only
                                 // decoded messages, in the order they arrived.
                                 if (auto m = decode(text))
                                     received.append(*m);
                             });
        });
    }

    // This needs a joiner to be connected, since socket is null until then. joinScripted runs
    // answers only once socket is set.
    void send(const Json &message) { socket->sendTextMessage(encode(message)); }

    /// A welcome for the small puzzle, with room for a test to change it.
    static Json welcome()
    {
        // The fill has nine entries, one per square of the 3×3 grid. The tests below expect mark 2
        // on square 1 to read as revealed, and pencil on squares 0, 1 and 2 to survive only on 0
        // and 1, which hold letters. They also expect autocheck, given as the text "yes" rather
        // than a boolean, to read as off.
        return Json {{"t", "welcome"},
                     {"id", "me123456"},
                     {"puz", smallPuzzle().toBase64().toStdString()},
                     {"fill", Json::parse(R"(["C","A","","","","","","",""])")},
                     {"marks", Json::parse("[0,2,0,0,0,0,0,0,0]")},
                     {"pencil", Json::parse("[0,1,2]")},
                     {"players", Json::parse(R"([{"id":"host","name":"Hana","color":2,"host":true,"cursor":0,"across":true},
                                                  {"id":"me123456","name":"Ann","color":1,"host":false,"cursor":-1,"across":true}])")},
                     {"assists", true},
                     {"autocheck", "yes"},
                     {"elapsed", 95}};
    }

    QWebSocketServer server {u"scripted"_s, QWebSocketServer::NonSecureMode};
    QWebSocket *socket = nullptr;
    QList<Json> received;
};

// Short answer and connect timings keep the failure cases quick, because the silent host below
// must run out the answer wait before the join fails.
ClientSession::Options clientOptions(const QString &name = u"Ann"_s)
{
    ClientSession::Options options;
    options.name = name;
    options.color = 1;
    options.timings.answer = std::chrono::milliseconds(1500);
    options.timings.connect = std::chrono::milliseconds(3000);
    return options;
}

/// Joins the scripted host, which answers with `answer` (nothing when empty).
ClientSession::Joined joinScripted(ScriptedHost &host, std::function<void()> answer)
{
    // The join coroutine runs until it first waits, and it sends the hello once connected. The
    // loop therefore waits up to 10 s until the host has a socket and a received hello before
    // scripting the host's answer.
    auto task = ClientSession::join(QHostAddress::LocalHost, host.server.serverPort(), QString(),
                                    clientOptions());
    QElapsedTimer waited;
    waited.start();
    while (!(host.socket && !host.received.isEmpty()) && waited.elapsed() < 10000)
        QTest::qWait(5);
    // With an empty answer nothing is sent, so the client's answer timeout decides the outcome.
    // runTask then drives the join to its result either way.
    if (answer && host.socket)
        answer();
    return runTask(std::move(task));
}

} // namespace

class TestClientSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // This test uses a real HostSession that requires a code. The host types C into square 0
    // before anyone joins, so the joiner's grid showing C after attach proves that the welcome
    // carries the fill.
    void joinsARealHostAndPlaysAlong()
    {
        Game hostGame(PuzFile::parse(smallPuzzle()));
        HostSession host(hostOptions(true));
        silence(host);
        host.attach(&hostGame);
        finish(host.start());
        hostGame.selectCell(0);
        hostGame.type(u"C"_s);

        // The wrong code is refused with the host's sentence.
        ClientSession::Joined refused = runTask(ClientSession::join(
            QHostAddress::LocalHost, host.port(), u"0000"_s, clientOptions()));
        QVERIFY(!refused.session);
        QCOMPARE(refused.error, u"That code is not right. Check the code on the host's screen."_s);

        ClientSession::Joined joined = runTask(
            ClientSession::join(QHostAddress::LocalHost, host.port(), host.code(), clientOptions()));
        QVERIFY2(joined.session, qPrintable(joined.error));
        ClientSession &client = *joined.session;
        // The two players are the host and this joiner. others() leaves the joiner out, so it
        // holds one.
        QCOMPARE(client.players().size(), 2);
        QCOMPARE(client.hostName(), u"Hana"_s);
        QCOMPARE(client.others().size(), 1);
        // The game is built from the puzzle bytes the welcome carried. attach then lays the
        // welcome's fill over it.
        Game game(PuzFile::parse(client.puzBytes()));
        client.attach(&game);
        QCOMPARE(game.fill().at(0), u"C"_s);

        // The joiner's typing reaches the host, the host's reaches the joiner.
        game.selectCell(2);
        game.type(u"T"_s);
        // Edits travel over the socket asynchronously, so each side's grid is polled until the
        // letter shows or 10 s pass.
        QTRY_COMPARE_WITH_TIMEOUT(hostGame.fill().at(2), u"T"_s, 10000);
        hostGame.selectCell(6);
        hostGame.type(u"R"_s);
        QTRY_COMPARE_WITH_TIMEOUT(game.fill().at(6), u"R"_s, 10000);
        // Its cursor is seen by the host.
        QTRY_COMPARE_WITH_TIMEOUT(host.player(client.myId())->cursor, game.cursor(), 10000);
        // The host's assists reach it.
        host.setAssists(true, true);
        // setAssists(true, true) turns on both assists and autocheck, and both must reach the
        // joiner.
        QTRY_VERIFY_WITH_TIMEOUT(client.assists() && client.autocheck(), 10000);

        // A deliberate close by the host gives the joiner a sentence naming the host, and it does
        // not count as a failure.
        host.close();
        QTRY_COMPARE_WITH_TIMEOUT(client.ended(), u"Hana ended the game."_s, 10000);
        QVERIFY(!client.endedInFailure());
    }

    void joinFailuresAreSentences()
    {
        // Nothing listens on a port just given back.
        QTcpServer probe;
        // Binding port 0 and closing at once yields a port that was free a moment ago, so
        // connecting to it is expected to be refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        ClientSession::Joined nobody =
            runTask(ClientSession::join(QHostAddress::LocalHost, port, QString(), clientOptions()));
        QCOMPARE(nobody.error, u"Could not reach that game. Make sure both devices are on the same network."_s);

        ScriptedHost silent;
        // The silent host never answers. The hello it recorded is then checked exactly: version 2,
        // name, colour 1, and a null code, because join was given an empty QString.
        QCOMPARE(joinScripted(silent, {}).error, u"The host did not answer."_s);
        const Json hello = silent.received.first();
        QCOMPARE(QString::fromStdString(hello.dump()),
                 QString::fromUtf8(R"({"t":"hello","v":2,"name":"Ann","color":1,"code":null})"));

        ScriptedHost closing;
        // The host closes its socket right after the hello, before any welcome.
        QCOMPARE(joinScripted(closing, [&closing] { closing.socket->close(); }).error,
                 u"The host closed the connection."_s);

        ScriptedHost badBase64;
        QCOMPARE(joinScripted(badBase64, [&badBase64] {
                     Json w = ScriptedHost::welcome();
                     // A puz field that is not base64 ends the join with the unreadable-game
                     // sentence rather than a session.
                     w["puz"] = "not*base64";
                     badBase64.send(w);
                 }).error,
                 u"The host sent a game Tessarine couldn't read."_s);

        ScriptedHost noFill;
        QCOMPARE(joinScripted(noFill, [&noFill] {
                     Json w = ScriptedHost::welcome();
                     // A fill that is text instead of an array gets the same sentence as bad
                     // base64.
                     w["fill"] = "CA";
                     noFill.send(w);
                 }).error,
                 u"The host sent a game Tessarine couldn't read."_s);

        ScriptedHost turnedAway;
        QCOMPARE(joinScripted(turnedAway, [&turnedAway] {
                     // A refusal whose reason is a number, not text, falls back to the generic
                     // turned-away sentence.
                     turnedAway.send(Json {{"t", "refused"}, {"reason", 42}});
                 }).error,
                 u"The host turned you away."_s);
    }

    void welcomeAndMessagesAreReadSafely()
    {
        ScriptedHost host;
        ClientSession::Joined joined = joinScripted(host, [&host] {
            // An edit that arrives before the welcome must not spoil the join. The session still
            // comes from the welcome that follows it.
            host.send(Json {{"t", "edit"}, {"i", 0}, {"v", "Z"}, {"m", 0}}); // before the welcome
            host.send(ScriptedHost::welcome());
        });
        QVERIFY2(joined.session, qPrintable(joined.error));
        ClientSession &client = *joined.session;
        QCOMPARE(client.myId(), u"me123456"_s);
        QVERIFY(client.assists());
        // The welcome's autocheck is the string "yes", which is not read as true.
        QVERIFY(!client.autocheck());
        QCOMPARE(client.initialElapsed(), 95);

        // Before the game is attached edits change nothing and players are kept.
        host.send(Json {{"t", "edit"}, {"i", 2}, {"v", "T"}, {"m", 0}, {"p", false}, {"by", "host"}});
        // The players list is replaced even before a game is attached, growing from two entries to
        // three.
        host.send(Json {{"t", "players"}, {"players", Json::parse(R"([{"id":"host","name":"Hana"},{"id":"me123456","name":"Ann"},{"id":"bob","name":"Bob"}])")}});
        QTRY_COMPARE_WITH_TIMEOUT(client.players().size(), 3, 10000);

        Game game(PuzFile::parse(client.puzBytes()));
        client.attach(&game);
        // The edit to square 2 sent before attach is not applied, so the fill matches the welcome
        // exactly.
        QCOMPARE(game.fill(), (QStringList {u"C"_s, u"A"_s, {}, {}, {}, {}, {}, {}, {}}));
        QCOMPARE(game.marks().at(1), Mark::revealed);
        // Only squares holding a letter can be pencilled.
        QCOMPARE(game.pencil(), (QList<bool> {true, true, false, false, false, false, false, false, false}));
        // The welcome's elapsed value of 95 seeds the game's clock.
        QCOMPARE(game.elapsedSeconds(), 95);
        // attach announced this side's cursor.
        QTRY_VERIFY_WITH_TIMEOUT(!host.received.isEmpty() && typeOf(host.received.last()) == u"presence"_s, 10000);

        // Presence about this player itself is ignored; about another is taken.
        host.send(Json {{"t", "presence"}, {"id", "me123456"}, {"cursor", 5}, {"across", false}});
        // Presence naming this player's own id is skipped, while presence for bob moves bob's
        // cursor to 7.
        host.send(Json {{"t", "presence"}, {"id", "bob"}, {"cursor", 7}, {"across", false}});
        QTRY_COMPARE_WITH_TIMEOUT(client.player(u"bob"_s)->cursor, 7, 10000);
        // This player's own cursor still follows the local game, not the 5 the host sent.
        QCOMPARE(client.player(u"me123456"_s)->cursor, game.cursor());

        // A sync one square short changes nothing and leaves away as it was.
        host.send(Json {{"t", "away"}});
        QTRY_VERIFY_WITH_TIMEOUT(client.away(), 10000);
        // This sync has eight entries for a nine-square grid. It is ignored, so square 0 keeps C
        // and away stays on.
        host.send(Json {{"t", "sync"}, {"fill", Json::parse(R"(["Q","","","","","","",""])")},
                        {"marks", Json::parse("[0,0,0,0,0,0,0,0]")}});
        // While the host is away edits wait, up to 2000 of them.
        const qsizetype sentBefore = host.received.size();
        // The loop types MaxPendingEdits + 1 times into square 8, with S on even i and T on odd i.
        // The queue holds only MaxPendingEdits, so the newest edit, S at i = 2000, is the one
        // dropped.
        for (int i = 0; i < ClientSession::MaxPendingEdits + 1; ++i) {
            game.selectCell(8);
            game.type(i % 2 ? u"T"_s : u"S"_s);
        }
        QCOMPARE(client.pendingEditCount(), ClientSession::MaxPendingEdits);
        QVERIFY(client.away());
        // Square 0 still holds C, which shows the short sync changed nothing locally.
        QCOMPARE(game.fill().at(0), u"C"_s);

        // The sync brings the host's grid, then this player's waiting edits win for their squares.
        host.send(Json {{"t", "sync"},
                        {"fill", Json::parse(R"(["C","A","T","","","O","","","Q"])")},
                        {"marks", Json::parse("[0,0,1,0,0,0,0,0,0]")},
                        {"pencil", Json::parse("[5]")}});
        // A sync with all nine squares ends the away state. The host's grid is applied first, then
        // the queued edits are replayed over it.
        QTRY_VERIFY_WITH_TIMEOUT(!client.away(), 10000);
        // Square 2 takes the host's T and mark 1, read as wrong. Pencil is set only on square 5,
        // which holds O in the synced grid.
        QCOMPARE(game.fill().at(2), u"T"_s);
        QCOMPARE(game.marks().at(2), Mark::wrong);
        QVERIFY(game.pencil().at(5));
        QVERIFY(!game.pencil().at(0));
        QCOMPARE(game.fill().at(8), u"T"_s); // the 2000th edit typed T
        // This collects the edits the host received from index from onward, so only edits sent
        // after the loop began are counted.
        const auto editsSince = [&host](qsizetype from) {
            QList<Json> edits;
            for (qsizetype i = from; i < host.received.size(); ++i) {
                if (typeOf(host.received.at(i)) == u"edit"_s)
                    edits.append(host.received.at(i));
            }
            return edits;
        };
        // Exactly MaxPendingEdits edits go out after the sync. The first is S (i = 0) and the last
        // is T (i = 1999), which confirms that only the newest edit was dropped.
        QTRY_COMPARE_WITH_TIMEOUT(editsSince(sentBefore).size(), ClientSession::MaxPendingEdits, 10000);
        QCOMPARE(jsonText(editsSince(sentBefore).first()["v"]), jsonText(Json("S")));
        QCOMPARE(jsonText(editsSince(sentBefore).last()["v"]), jsonText(Json("T")));

        // A blank end reason reads as the host ending it; a second end changes nothing.
        host.send(Json {{"t", "end"}, {"reason", "   "}});
        // Only the first end counts, so the second reason must never appear.
        host.send(Json {{"t", "end"}, {"reason", "Something else."}});
        QTRY_COMPARE_WITH_TIMEOUT(client.ended(), u"The host ended the game."_s, 10000);
        // The short wait gives the second end time to arrive before the ended text is checked
        // again.
        QTest::qWait(50);
        QCOMPARE(client.ended(), u"The host ended the game."_s);
        // Once ended nothing more is sent.
        const qsizetype sent = host.received.size();
        // After the end a local edit still changes the game, but the host receives nothing new.
        game.selectCell(6);
        game.type(u"R"_s);
        QTest::qWait(50);
        QCOMPARE(host.received.size(), sent);
    }

    // This welcome carries ten fill entries for a nine-square grid and a very large elapsed. The
    // test expects the game's own letters and an elapsed of 0 to stand after attach.
    void aWelcomeForAnotherGridKeepsTheGamesOwnLetters()
    {
        ScriptedHost host;
        ClientSession::Joined joined = joinScripted(host, [&host] {
            Json w = ScriptedHost::welcome();
            w["fill"] = Json::parse(R"(["C","A","","","","","","","","X"])");
            w["elapsed"] = 31'536'001;
            host.send(w);
        });
        QVERIFY(joined.session);
        Game game(PuzFile::parse(joined.session->puzBytes()));
        // The game's own letters are set before attach, so the mismatched welcome fill has
        // something to leave in place.
        game.setFill({u"R"_s, {}, {}, {}, {}, {}, {}, {}, {}});
        joined.session->attach(&game);
        QCOMPARE(game.fill().at(0), u"R"_s);
        QCOMPARE(game.elapsedSeconds(), 0);
    }

    void anOversizedFrameEndsTheGame()
    {
        ScriptedHost host;
        ClientSession::Joined joined = joinScripted(host, [&host] { host.send(ScriptedHost::welcome()); });
        QVERIFY(joined.session);
        // The frame is MaxHostFrame + 1 characters, one over the limit. The session ends as a
        // failure instead of reading it.
        host.socket->sendTextMessage(QString(MaxHostFrame + 1, u'x'));
        QTRY_COMPARE_WITH_TIMEOUT(joined.session->ended(),
                                  u"The host sent something Tessarine couldn't read, so you left the game."_s,
                                  20000);
        QVERIFY(joined.session->endedInFailure());
    }

    void leavingAndLosingTheHost()
    {
        ScriptedHost host;
        ClientSession::Joined joined = joinScripted(host, [&host] { host.send(ScriptedHost::welcome()); });
        QVERIFY(joined.session);
        // A local close sets ended at once, with no polling, and leaving this way is not a
        // failure.
        joined.session->close();
        QCOMPARE(joined.session->ended(), u"You left the game."_s);
        QVERIFY(!joined.session->endedInFailure());

        ScriptedHost lost;
        ClientSession::Joined other = joinScripted(lost, [&lost] { lost.send(ScriptedHost::welcome()); });
        QVERIFY(other.session);
        // abort drops the connection without a WebSocket close handshake. Losing the host this way
        // counts as a failure.
        lost.socket->abort();
        QTRY_COMPARE_WITH_TIMEOUT(other.session->ended(), u"Lost the connection to the host."_s, 10000);
        QVERIFY(other.session->endedInFailure());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a non-GUI application, whose event loop the sockets and
// timers rely on.
QTEST_GUILESS_MAIN(TestClientSession)
#include "tst_clientsession.moc"
