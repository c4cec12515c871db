// Whole games: a host and joiners through our relay server (started in this process on
// 127.0.0.1), the relay-only rules of the host, resuming after the host's connection drops, and
// many players typing into the same squares at once, over direct links and through the relay.

#include "core/net/clientsession.h"
#include "core/net/keepalive.h"
#include "core/net/playernames.h"
#include "netsupport.h"
#include "server/relayserver.h"
#include "support/cable.h"
#include "support/quicktimings.h"
#include "support/runtask.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>

using namespace tessarine;
using namespace testing;

namespace {

// One joiner's side of a test game: the session linked to the host, the game copy attached to that
// session, the edits it applied from the host, and a flag used while the test types for it.
struct Joiner
{
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<Game> game;
    /// The edits this side applied from the host's messages, in order.
    QList<std::pair<CellEdit, QString>> received;
    // Set around the test's own typing into this game, so locally made edits stay out of received
    // and only edits from the host are logged.
    bool typing = false;
};

} // namespace

class TestTogether : public QObject
{
    Q_OBJECT

    std::unique_ptr<RelayServer> m_relay;

    // Plain ws to the relay started in this process on loopback.
    QString relayAddress(quint16 port) const { return u"ws://127.0.0.1:%1"_s.arg(port); }

    // Online-only host options: relay on, LAN discovery off, relay at the given port, and quick
    // timings so waits and retries stay short.
    HostSession::Options globalOptions(quint16 relayPort) const
    {
        HostSession::Options options = hostOptions();
        options.global = true;
        options.lan = false;
        options.relayUrl = relayAddress(relayPort);
        options.timings = quickTimings();
        return options;
    }

    // Every joiner uses colour 3 and the current relay's port. m_relay must be set, which holds
    // between init and cleanup.
    ClientSession::Options joinerOptions(const QString &name, bool spectator = false) const
    {
        ClientSession::Options options;
        options.name = name;
        options.color = 3;
        options.spectator = spectator;
        options.relayUrl = relayAddress(m_relay->port());
        options.timings = quickTimings();
        return options;
    }

    /// Joins and attaches a game that records what arrives from the host.
    std::unique_ptr<Joiner> attachJoiner(ClientSession::Joined joined)
    {
        // A failed join logs its error and returns null, so the caller's QVERIFY fails with the
        // reason already in the log.
        if (!joined.session) {
            qWarning("join failed: %s", qPrintable(joined.error));
            return nullptr;
        }
        auto joiner = std::make_unique<Joiner>();
        joiner->session = std::move(joined.session);
        // The joiner's game is built from the puzzle bytes the session received and then attached,
        // so the session can apply edits to it.
        joiner->game = std::make_unique<Game>(PuzFile::parse(joiner->session->puzBytes()));
        joiner->session->attach(joiner->game.get());
        // The Joiner lives on the heap, so the raw pointer stays valid while the unique_ptr is
        // moved out to the caller.
        Joiner *j = joiner.get();
        // The session is both sender and owned by the Joiner, so the connection goes with the
        // Joiner and the lambda never runs on a freed one.
        connect(j->session.get(), &Session::edited, this,
                [j](const CellEdit &edit, const QString &by) {
                    if (!j->typing)
                        j->received.append({edit, by});
                });
        return joiner;
    }

private Q_SLOTS:
    // Each test gets a fresh relay on loopback. Port 0 lets listen pick a free port, which port()
    // reports later.
    void init()
    {
        RelayServer::Options options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        // Many joiners share 127.0.0.1 here, and typing bursts are the point of some tests.
        options.limits.connectionsPerIp = 200;
        options.limits.roomsPerIp = 50;
        options.limits.joinerFramesPerSecond = 1000;
        options.limits.hostFramesPerSecond = 5000;
        m_relay = std::make_unique<RelayServer>(options);
        QString error;
        // listen fills in error on failure, and the test stops there.
        QVERIFY2(m_relay->listen(&error), qPrintable(error));
    }

    // Destroying the relay after each test closes its sockets, so no rooms carry over into the
    // next test.
    void cleanup() { m_relay.reset(); }

    void aGlobalGameByCode()
    {
        Game hostGame(PuzFile::parse(smallPuzzle()));
        HostSession host(globalOptions(m_relay->port()));
        host.attach(&hostGame);
        // finish waits for start's task, and code, roomCode and startError are read only after it
        // ends.
        finish(host.start());
        QVERIFY2(host.startError().isEmpty(), qPrintable(host.startError()));
        // A global game always requires a code. Its code is the relay room code, six characters
        // long.
        QVERIFY(host.requireCode());
        QCOMPARE(host.code(), host.roomCode());
        QCOMPARE(host.code().size(), 6);

        // The code as a person might type it.
        const QString typed = host.code().toLower().insert(3, u'-');
        // The code is typed lower-case with a dash in the middle and must still find the room.
        std::unique_ptr<Joiner> ann =
            attachJoiner(runTask(ClientSession::joinCode(typed, joinerOptions(u"Ann"_s))));
        QVERIFY(ann);
        std::unique_ptr<Joiner> bob =
            attachJoiner(runTask(ClientSession::joinCode(host.code(), joinerOptions(u"Bob"_s))));
        QVERIFY(bob);
        // Ann sees three players: the host, Bob and herself.
        QTRY_COMPARE_WITH_TIMEOUT(ann->session->players().size(), 3, 10000);
        // The keep-alive text counts the players other than the host (2 here) and appends the code
        // after a middle dot unless streamer mode is on.
        QCOMPARE(HostKeepAlive::text(host, false),
                 u"2 players with you \u00B7 code "_s + host.code());
        // Streamer mode keeps the code off the screen.
        QCOMPARE(HostKeepAlive::text(host, true), u"2 players with you"_s);
        // inviteText adds "play" to the site address it is given for the link, then names the code
        // followed by a period.
        QCOMPARE(
            inviteText(host, u"https://tessarine.app/"_s),
            u"Join my Tessarine game! Open Tessarine (the app, or https://tessarine.app/play), "
            u"choose Join game, and enter the code "_s
                + host.code() + u"."_s);

        // Edits travel both ways through the relay: Ann's letter reaches Bob and the host, and the
        // host's letter reaches Ann.
        ann->game->selectCell(0);
        ann->game->type(u"C"_s);
        QTRY_COMPARE_WITH_TIMEOUT(bob->game->fill().at(0), u"C"_s, 10000);
        // The host's fill is read at once, with no retry, once Bob already shows the letter.
        QCOMPARE(hostGame.fill().at(0), u"C"_s);
        hostGame.selectCell(8);
        hostGame.type(u"T"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ann->game->fill().at(8), u"T"_s, 10000);

        // A player's cursor reaches the other through one "all" frame that leaves it out.
        bob->game->selectCell(6);
        // Ann looks up Bob's record by Bob's own id.
        QTRY_COMPARE_WITH_TIMEOUT(ann->session->player(bob->session->myId())->cursor, 6, 10000);

        // A wrong room code is the relay's refusal, told as it stands.
        ClientSession::Joined wrong =
            runTask(ClientSession::joinCode(u"ZZZZZZ"_s, joinerOptions(u"Eve"_s)));
        // Joining a room that does not exist gives no session and a non-empty error.
        QVERIFY(!wrong.session);
        QVERIFY(!wrong.error.isEmpty());

        // Closing the host ends the game on both joiners with a sentence naming the host player.
        host.close();
        QTRY_COMPARE_WITH_TIMEOUT(ann->session->ended(), u"Hana ended the game."_s, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bob->session->ended(), u"Hana ended the game."_s, 10000);
    }

    // A LAN game that also uses the relay for TV screens. Remote players are refused, spectators
    // get in with the cast code, and losing the relay keeps the local game going.
    void relayRulesOfALocalGame()
    {
        Game hostGame(PuzFile::parse(smallPuzzle()));
        HostSession::Options options = hostOptions();
        options.relayUrl = relayAddress(m_relay->port());
        options.timings = quickTimings();
        // A short resume window, so the host gives up on the lost relay quickly.
        options.timings.resumeFor = std::chrono::milliseconds(1500);
        HostSession host(std::move(options));
        silence(host);
        host.attach(&hostGame);
        finish(host.start());
        // castCode opens a relay room for screens, and runTask waits for the coroutine's result.
        const HostSession::CastCode cast = runTask(host.castCode());
        QVERIFY2(cast.error.isEmpty(), qPrintable(cast.error));
        QCOMPARE(cast.code, host.roomCode());
        // The local code stays the four digits.
        QCOMPARE(host.code().size(), 4);

        ClientSession::Joined player =
            runTask(ClientSession::joinCode(cast.code, joinerOptions(u"Far"_s)));
        // A player, not a spectator, joining by cast code is refused with this exact sentence.
        QCOMPARE(player.error, u"This game is only open to players on the same Wi-Fi."_s);

        // Two spectators may share a name, and both get in.
        std::unique_ptr<Joiner> tv1 =
            attachJoiner(runTask(ClientSession::joinCode(cast.code, joinerOptions(u"TV"_s, true))));
        std::unique_ptr<Joiner> tv2 =
            attachJoiner(runTask(ClientSession::joinCode(cast.code, joinerOptions(u"TV"_s, true))));
        QVERIFY(tv1 && tv2);
        QVERIFY(tv1->session->spectator());
        QCOMPARE(host.spectatorCount(), 2);
        // Near joins directly over TCP at the host's port, with an empty code.
        std::unique_ptr<Joiner> near = attachJoiner(runTask(ClientSession::join(
            QHostAddress::LocalHost, host.port(), QString(), joinerOptions(u"Near"_s))));
        QVERIFY(near);
        // Waiting until the host sees Near's cursor puts Near on the host's list before the TVs
        // are checked.
        QTRY_COMPARE_WITH_TIMEOUT(host.player(near->session->myId())->cursor, near->game->cursor(),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(tv1->session->player(near->session->myId()), 10000);

        // The direct player's cursor reaches both screens in one frame to the relay.
        const auto framesIn = [this] { return m_relay->relay().metrics().framesIn; };
        // A short pause lets earlier traffic settle, so the frame count before the move is stable.
        QTest::qWait(200);
        const auto before = framesIn();
        near->game->selectCell(7);
        QTRY_COMPARE_WITH_TIMEOUT(tv1->session->player(near->session->myId())->cursor, 7, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tv2->session->player(near->session->myId())->cursor, 7, 10000);
        // One frame into the relay reaches both TVs, so the host does not send a copy per screen.
        QCOMPARE(qint64(framesIn() - before), qint64(1));

        // Losing the relay in a local game costs only the screens, never the game.
        m_relay.reset();
        // With the relay gone for good, the host loses its spectators and its room code but does
        // not end the game.
        QTRY_COMPARE_WITH_TIMEOUT(host.spectatorCount(), 0, 20000);
        QVERIFY(host.ended().isEmpty());
        QVERIFY(host.roomCode().isEmpty());
        hostGame.selectCell(2);
        hostGame.type(u"T"_s);
        // Edits still flow to Near over the direct link.
        QTRY_COMPARE_WITH_TIMEOUT(near->game->fill().at(2), u"T"_s, 10000);
    }

    // With LAN off and global not set, the host opens no port (port 0) and takes only spectators
    // through the relay.
    void aTvOnlyGameTakesOnlyScreens()
    {
        Game hostGame(PuzFile::parse(smallPuzzle()));
        HostSession::Options options = hostOptions();
        options.lan = false;
        options.relayUrl = relayAddress(m_relay->port());
        options.timings = quickTimings();
        HostSession host(std::move(options));
        host.attach(&hostGame);
        finish(host.start());
        QCOMPARE(host.port(), 0);
        const HostSession::CastCode cast = runTask(host.castCode());
        QVERIFY(cast.error.isEmpty());
        ClientSession::Joined player =
            runTask(ClientSession::joinCode(cast.code, joinerOptions(u"Far"_s)));
        QCOMPARE(player.error, u"This game isn't open to other players."_s);
        std::unique_ptr<Joiner> tv =
            attachJoiner(runTask(ClientSession::joinCode(cast.code, joinerOptions(u"TV"_s, true))));
        QVERIFY(tv);
        // The keep-alive text names the puzzle's title in curly quotes.
        QCOMPARE(HostKeepAlive::text(host, false), u"Showing \u201CSmall\u201D on a TV."_s);
    }

    // Two TV codes asked for at once share one room request; when the game ends while the relay
    // has not answered, both requests end too instead of waiting for ever: whether the relay has
    // not finished the WebSocket handshake yet or has finished it and not opened the room.
    void castCodeRequestsEndWithTheGame_data()
    {
        // false uses a bare TCP server that never answers; true uses a WebSocket server that
        // completes the handshake and then stays silent.
        QTest::addColumn<bool>("handshake");
        QTest::newRow("connecting") << false;
        QTest::newRow("waiting for the room") << true;
    }

    void castCodeRequestsEndWithTheGame()
    {
        QFETCH(bool, handshake);
        QTcpServer silentTcp; // takes the connection and never answers
        QWebSocketServer silentWs(u"silent"_s, QWebSocketServer::NonSecureMode);
        QVERIFY(handshake ? silentWs.listen(QHostAddress::LocalHost)
                          : silentTcp.listen(QHostAddress::LocalHost));
        QSignalSpy accepted(&silentWs, &QWebSocketServer::newConnection);
        HostSession::Options options = hostOptions();
        options.lan = false;
        options.relayUrl = relayAddress(handshake ? silentWs.serverPort() : silentTcp.serverPort());
        options.timings = quickTimings();
        options.timings.connect = std::chrono::milliseconds(1000);
        auto host = std::make_unique<HostSession>(std::move(options));
        Game hostGame(PuzFile::parse(smallPuzzle()));
        host->attach(&hostGame);
        finish(host->start());
        // Both tasks are held here so they outlive the host, and each must still finish after
        // host.reset().
        QCoro::Task<HostSession::CastCode> first = host->castCode();
        QCoro::Task<HostSession::CastCode> second = host->castCode();
        if (handshake) {
            QTRY_COMPARE(accepted.size(), 1);
            // The host's side of the handshake ends on its next turns of the event loop.
            QTest::qWait(200);
        } else
            QVERIFY(silentTcp.waitForNewConnection(5000));
        // The host is destroyed while both room requests are still waiting on the silent server.
        host.reset();
        QTRY_VERIFY_WITH_TIMEOUT(first.isReady() && second.isReady(), 10000);
    }

    void aDroppedHostResumesAndEveryoneConverges()
    {
        // The host connects through cable.port() rather than to the relay directly, so the test
        // can break that link with cut() and keep it broken with setDown().
        Cable cable(m_relay->port());
        Game hostGame(PuzFile::parse(smallPuzzle()));
        HostSession host(globalOptions(cable.port()));
        host.attach(&hostGame);
        finish(host.start());
        QVERIFY2(host.startError().isEmpty(), qPrintable(host.startError()));
        std::unique_ptr<Joiner> ann =
            attachJoiner(runTask(ClientSession::joinCode(host.code(), joinerOptions(u"Ann"_s))));
        std::unique_ptr<Joiner> bob =
            attachJoiner(runTask(ClientSession::joinCode(host.code(), joinerOptions(u"Bob"_s))));
        QVERIFY(ann && bob);
        QTRY_COMPARE_WITH_TIMEOUT(ann->session->players().size(), 3, 10000);

        // The host's network fails and stays down until the joiners have played on.
        cable.setDown(true);
        // setDown comes before cut, so the host's reconnect attempts keep failing until the test
        // allows them.
        cable.cut();
        // Both joiners must see the host as away before anyone plays on.
        QTRY_VERIFY_WITH_TIMEOUT(ann->session->away() && bob->session->away(), 10000);
        // While the host is gone each side keeps playing; the joiners' edits wait.
        ann->game->selectCell(0);
        ann->game->type(u"A"_s);
        hostGame.selectCell(0);
        hostGame.type(u"H"_s);
        hostGame.selectCell(8);
        hostGame.type(u"T"_s);
        // Ann's letter is held locally while the host is away: exactly one pending edit.
        QCOMPARE(ann->session->pendingEditCount(), 1);
        // Bob leaves while the host is away, so the host should not list him once it is back.
        bob->session->close();
        // The link comes back only once the host is actually trying to reconnect.
        QTRY_VERIFY_WITH_TIMEOUT(host.reconnecting(), 10000);
        cable.setDown(false);

        // The host comes back: Bob, gone meanwhile, leaves the list; one sync each; Ann's
        // waiting edit wins its square everywhere.
        QTRY_VERIFY_WITH_TIMEOUT(!host.reconnecting() && host.relayConnected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ann->session->away(), 10000);
        // Two players: the host and Ann.
        QTRY_COMPARE_WITH_TIMEOUT(host.players().size(), 2, 10000);
        // Ann's pending letter replaces the host's H in square 0, while the host's T in square 8
        // reaches Ann, and the two fills end up equal.
        QTRY_COMPARE_WITH_TIMEOUT(hostGame.fill().at(0), u"A"_s, 10000);
        QCOMPARE(ann->game->fill(), hostGame.fill());
        QCOMPARE(ann->game->fill().at(8), u"T"_s);
        QVERIFY(host.ended().isEmpty());
    }

    void losingTheRelayForGoodEndsAGlobalGame()
    {
        // A 1.5-second resume window bounds how long the host keeps retrying before it ends the
        // game.
        Game hostGame(PuzFile::parse(smallPuzzle()));
        HostSession::Options options = globalOptions(m_relay->port());
        options.timings.resumeFor = std::chrono::milliseconds(1500);
        HostSession host(std::move(options));
        host.attach(&hostGame);
        finish(host.start());
        QVERIFY(host.startError().isEmpty());
        // Removing the relay leaves nothing to reconnect to.
        m_relay.reset();
        QTRY_VERIFY_WITH_TIMEOUT(host.reconnecting(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            host.ended(),
            u"Lost the connection to the Tessarine server, so the online game ended."_s, 20000);
        // The game ended in failure rather than by a normal close, and retrying has stopped.
        QVERIFY(host.endedInFailure());
        QVERIFY(!host.reconnecting());
    }

    void startFailuresAreSentences()
    {
        // Binding and then closing gives a port with nothing listening, so the host's connection
        // attempt is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        HostSession unreachable(globalOptions(closedPort));
        finish(unreachable.start());
        QCOMPARE(unreachable.startError(),
                 u"Could not reach the Tessarine server. Check your internet connection."_s);
        // A start failure is reported through startError, and ended stays empty.
        QVERIFY(unreachable.ended().isEmpty());
    }

    void convergence_data()
    {
        // Routes: direct LAN links, the relay, and the relay with the host's link cut once in the
        // middle of the burst.
        QTest::addColumn<QString>("route");
        QTest::newRow("local") << u"local"_s;
        QTest::newRow("relay") << u"relay"_s;
        QTest::newRow("relay with a drop") << u"drop"_s;
    }

    void convergence()
    {
        QFETCH(QString, route);
        const bool local = route == u"local"_s;
        Cable cable(m_relay->port());
        Game hostGame(PuzFile::parse(smallPuzzle()));
        // The local route uses plain host options, while both relay routes go through the cable so
        // the drop route can cut it.
        HostSession::Options options = local ? hostOptions() : globalOptions(cable.port());
        options.timings = quickTimings();
        HostSession host(std::move(options));
        silence(host);
        host.attach(&hostGame);
        finish(host.start());
        QVERIFY(host.startError().isEmpty());
        // Logs every edit the host applies, in order, to compare with each joiner's received list.
        QList<std::pair<CellEdit, QString>> hostOrder;
        connect(&host, &Session::edited, this,
                [&hostOrder](const CellEdit &edit, const QString &by) {
                    hostOrder.append({edit, by});
                });

        std::vector<std::unique_ptr<Joiner>> joiners;
        // Fills every player slot (the host plus MaxPlayers - 1 joiners) and then every spectator
        // slot, so indexes from MaxPlayers - 1 up are spectators.
        for (int i = 0; i < MaxPlayers - 1 + MaxSpectators; ++i) {
            const bool spectator = i >= MaxPlayers - 1;
            const ClientSession::Options o = joinerOptions(u"P"_s + QString::number(i), spectator);
            joiners.push_back(attachJoiner(runTask(
                local ? ClientSession::join(QHostAddress::LocalHost, host.port(), QString(), o)
                      : ClientSession::joinCode(host.code(), o))));
            QVERIFY(joiners.back());
        }
        QCOMPARE(host.players().size(), MaxPlayers);
        QCOMPARE(host.spectatorCount(), MaxSpectators);

        // Everyone types, clears and pencils into the same few squares at once.
        const QList<int> open {0, 1, 2, 3, 5, 6, 7, 8};
        auto *random = QRandomGenerator::global();
        // act moves to a random open square. For what == 0 it clears the square. Otherwise it
        // types a random capital letter, pencilled only when what == 1, and toggles pencil mode
        // only when it differs: what 1 with pencil off turns it on, and what 5 with pencil on
        // turns it off.
        const auto act = [&](Game &game) {
            const int square = open.at(random->bounded(open.size()));
            if (game.cursor() != square)
                game.selectCell(square);
            const int what = random->bounded(10);
            if (what == 0) {
                game.clearSquare();
            } else {
                if ((what == 1) != game.pencilMode())
                    game.togglePencilMode();
                game.type(QString(QChar(u'A' + random->bounded(26))));
            }
        };
        QElapsedTimer elapsed;
        elapsed.start();
        bool dropped = false;
        // Three seconds of rounds about 40 ms apart: each player joiner acts once, then the host
        // acts.
        while (elapsed.elapsed() < 3000) {
            for (int i = 0; i < MaxPlayers - 1; ++i) {
                Joiner &j = *joiners[std::size_t(i)];
                // typing is raised around the joiner's own action so its local edits stay out of
                // received.
                j.typing = true;
                act(*j.game);
                j.typing = false;
            }
            act(hostGame);
            // On the drop route the link is cut once, after the first second.
            if (route == u"drop"_s && !dropped && elapsed.elapsed() > 1000) {
                cable.cut();
                dropped = true;
            }
            QTest::qWait(40);
        }
        // After a drop, wait until the host is back on the relay before judging convergence.
        if (dropped)
            QTRY_VERIFY_WITH_TIMEOUT(!host.reconnecting() && host.relayConnected(), 20000);

        // Converged means every joiner, spectators included, has the host's fill, marks and pencil
        // and no longer sees the host as away.
        const auto converged = [&] {
            for (const auto &j : joiners) {
                if (j->game->fill() != hostGame.fill() || j->game->marks() != hostGame.marks()
                    || j->game->pencil() != hostGame.pencil() || j->session->away())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(converged(), 30000);
        QVERIFY(host.ended().isEmpty());
        QCOMPARE(host.players().size(), MaxPlayers);
        // After a drop only the final state is checked; the order check below runs only for the
        // other routes.
        if (dropped)
            return;
        // Without a drop every copy applied the host's edits in the host's order.
        QVERIFY(hostOrder.size() > 100);
        // Each joiner's log of host edits, senders included, must end up equal to the host's own
        // list in the same order.
        for (const auto &j : joiners)
            QTRY_VERIFY_WITH_TIMEOUT(j->received == hostOrder, 10000);
    }
};

QTEST_GUILESS_MAIN(TestTogether)
#include "tst_together.moc"
