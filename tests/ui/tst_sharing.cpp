// Playing together on screen: the solver's session model with real hosts and joiners on loopback
// (and through a relay started in the test for Global games), the library keeping a joined
// puzzle, and the screens that drive them.

#include "core/game/game.h"
#include "core/net/playernames.h"
#include "core/puzzle/puzfile.h"
#include "loopbackhosts.h"
#include "server/relayserver.h"
#include "support/cable.h"
#include "support/quicktimings.h"
#include "support/runtask.h"
#include "ui/game/solverviewmodel.h"
#include "ui/library/libraryviewmodel.h"
#include "ui/net/joinviewmodel.h"
#include "ui/net/sessionviewmodel.h"
#include "uitest.h"

#include <QClipboard>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;
using namespace testing;
using namespace Qt::StringLiterals;

namespace {

// Returns the first argument of the spy's i-th emission as a string. The caller must first make
// sure the spy holds more than i emissions, for example with a QTRY on its size.
QString toastText(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).toString();
}

} // namespace

// One relay server serves the whole test case. Each test builds its own host and joiner Sides, and
// init() resets the shared settings before every test, so a setting changed in one test does not
// leak into the next.
class TestSharing : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    // Started once in initTestCase on the loopback address with port 0, so the system picks the
    // port and relayUrl reads it back.
    std::unique_ptr<RelayServer> m_relay;

    // WebSocket address of the test relay, built from the port it actually got. It is only
    // meaningful after initTestCase has started listening.
    [[nodiscard]] QString relayUrl() const { return u"ws://127.0.0.1:%1"_s.arg(m_relay->port()); }

    /// A solver-side session model over its own game of the small puzzle.
    struct Side
    {
        // Members are destroyed in reverse order, so the model below goes before the game it was
        // given and never outlives it.
        std::unique_ptr<Game> game;
        std::unique_ptr<SessionViewModel> model;
    };

    // Each side parses its own copy of the small puzzle, so two sides share moves only through
    // their sessions. Hosting goes through hosts from loopbackHosts for the given relay, and the
    // game is named "Small", the name that appears in the library path Shared/Small.puz.
    Side makeSide(const QString &relay) const
    {
        Side side {std::make_unique<Game>(PuzFile::parse(smallPuzzle())),
                   std::make_unique<SessionViewModel>()};
        side.model->setHostFactory(loopbackHosts(relay));
        side.model->setGame(side.game.get(), smallPuzzle(), u"Small"_s);
        return side;
    }

    // Colour 5 is the index the cursor checks later turn into a QColor with
    // AppSettings::playerColorAt(5). The relay is always the direct one, never the cable.
    [[nodiscard]] ClientSession::Options joinerOptions(const QString &name) const
    {
        ClientSession::Options options;
        options.name = name;
        options.color = 5;
        options.relayUrl = relayUrl();
        options.timings = quickTimings();
        return options;
    }

    /// A player who joined the host's Local Wi-Fi game, seen through its own session model.
    Side joinLocal(SessionViewModel &host, const QString &name)
    {
        // A code is sent only when the host requires one; otherwise an empty string goes out.
        const QString code = host.host()->requireCode() ? host.host()->code() : QString();
        // Runs the join against the host's loopback port until it yields a Joined result, which
        // holds either a session or an error text.
        ClientSession::Joined joined = runTask(ClientSession::join(
            QHostAddress::LocalHost, host.host()->port(), code, joinerOptions(name)));
        // A failed join only warns. The Side is still returned with a null session, so the
        // caller's later checks on active() or player counts are what fail.
        if (!joined.session)
            qWarning("join failed: %s", qPrintable(joined.error));
        // The joiner gets a full Side of its own, including a host factory; the tests check that
        // attaching a joined session keeps it a client.
        Side side = makeSide(relayUrl());
        side.model->attachJoined(std::move(joined.session));
        return side;
    }

private Q_SLOTS:
    // Runs once before all tests; the relay lives until the test case ends.
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        RelayServer::Options options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        m_relay = std::make_unique<RelayServer>(options);
        QString error;
        // On failure, listen fills error, and QVERIFY2 prints it as the reason.
        QVERIFY2(m_relay->listen(&error), qPrintable(error));
    }

    // Runs before every test and puts back each setting the tests change. Every test starts
    // offline, with a code required, other names shown, streamer mode off, and assists and
    // autocheck off.
    void init()
    {
        m_env->settings->update([](Settings &s) {
            s.playerName = u"Hana"_s;
            s.playerColor = 2;
            s.hostMode = u"offline"_s;
            s.requireCode = true;
            s.streamerMode = false;
            s.showOtherNames = true;
            s.assistsEnabled = false;
            s.autocheck = false;
        });
    }

    // Offline → Local Wi-Fi → Global → Offline, with the questions a connected player causes.
    void hostSwitchesModes()
    {
        Side side = makeSide(relayUrl());
        SessionViewModel &host = *side.model;
        // With the setting at offline, a new side is offline, and its only player is the local
        // one, marked as host and shown with "(you)".
        QCOMPARE(host.mode(), u"offline"_s);
        QCOMPARE(host.playerCount(), 1);
        QVERIFY(!host.sharing());
        QCOMPARE(host.playersHeading(), u"1 PLAYER"_s);
        const QVariantMap alone = host.players().value(0).toMap();
        QCOMPARE(alone.value(u"name"_s).toString(), u"Hana (you)"_s);
        QVERIFY(alone.value(u"host"_s).toBool());
        QCOMPARE(host.explanation(), u"Only you are solving."_s);

        // Nobody to disconnect: no question.
        QVERIFY(host.modeQuestion(u"local"_s).isEmpty());
        host.setMode(u"local"_s);
        QCOMPARE(host.mode(), u"local"_s);
        // The chosen mode is written back to the settings.
        QCOMPARE(m_env->settings->settings().hostMode, u"local"_s);
        // The listening port comes later than setMode returns, so it is polled until it is
        // nonzero.
        QTRY_VERIFY(host.host()->port() > 0);
        QVERIFY(host.sharing());
        QCOMPARE(host.headerStatus(), u"Hosting on Wi-Fi"_s);
        QCOMPARE(host.codeCaption(), u"ROOM CODE"_s);
        // With requireCode on, the Wi-Fi code is four digits shown with spaces, for example "4 8 1
        // 7". The hidden form has one bullet per digit.
        QVERIFY(QRegularExpression(u"^\\d \\d \\d \\d$"_s).match(host.codeText()).hasMatch());
        QCOMPARE(host.hiddenCodeText(), u"\u2022 \u2022 \u2022 \u2022"_s);

        // Ben joins with the four-digit code, because the host still requires one.
        Side ben = joinLocal(host, u"Ben"_s);
        QVERIFY(ben.model->active());
        QTRY_COMPARE(host.playerCount(), 2);
        QCOMPARE(host.playersHeading(), u"2 PLAYERS"_s);
        QVERIFY(host.modeQuestion(u"local"_s).isEmpty()); // already the mode
        // The question counts everyone but the host: with 2 players the text reads "1 other
        // player".
        const QVariantMap toGlobal {{u"title"_s, u"Switch to Global?"_s},
                                    {u"text"_s, u"1 other player will be disconnected."_s},
                                    {u"action"_s, u"Switch"_s}};
        QCOMPARE(host.modeQuestion(u"global"_s), toGlobal);
        QCOMPARE(host.modeQuestion(u"offline"_s).value(u"title"_s).toString(), u"Stop hosting?"_s);
        QCOMPARE(host.modeQuestion(u"offline"_s).value(u"action"_s).toString(), u"Stop hosting"_s);
        // Choosing the mode that is active changes nothing.
        HostSession *local = host.host();
        // Choosing the current mode again keeps the very same HostSession object.
        host.setMode(u"local"_s);
        QCOMPARE(host.host(), local);

        // Leaving Wi-Fi for Global drops every player who joined over Wi-Fi.
        host.setMode(u"global"_s);
        QTRY_VERIFY(!ben.model->active()); // the switch ended the Wi-Fi game for Ben
        QCOMPARE(host.mode(), u"global"_s);
        // The code card shows once the online game has its code, and it is no longer waiting for a
        // room.
        QTRY_VERIFY(host.showCodeCard());
        QVERIFY(!host.waitingForRoom());
        QCOMPARE(host.codeCaption(), u"GAME CODE"_s);
        // A Global code is six characters; codeText is that code with spaces between them.
        QCOMPARE(host.host()->code().size(), 6);
        QCOMPARE(host.codeText().remove(u' '), host.host()->code());
        QCOMPARE(host.headerStatus(), u"Hosting online"_s);
        QVERIFY(host.inviteText().contains(host.host()->code()));
        // copyInvite puts exactly inviteText on the system clipboard.
        host.copyInvite();
        QCOMPARE(QGuiApplication::clipboard()->text(), host.inviteText());

        // Going offline ends hosting at once: active() is false right after setMode, with no
        // waiting.
        host.setMode(u"offline"_s);
        QVERIFY(!host.active());
        QCOMPARE(host.mode(), u"offline"_s);
        QCOMPARE(m_env->settings->settings().hostMode, u"offline"_s);
    }

    // What each side sees of the other: cursors and words, the questions before leaving,
    // removal, leaving, and the host ending the game.
    void hostAndPlayersSeeEachOther()
    {
        // Turned off before the side is made, so this host accepts joiners without any code.
        m_env->settings->update([](Settings &s) { s.requireCode = false; });
        Side side = makeSide(relayUrl());
        SessionViewModel &host = *side.model;
        // false starts a Wi-Fi game with a listening port; the Global test passes true and waits
        // for the code card instead.
        host.startHosting(false);
        QTRY_VERIFY(host.host()->port() > 0);
        QVERIFY(host.leaveQuestion().isEmpty()); // alone: back to the library without a question
        QCOMPARE(host.codeCaption(), u"NO CODE NEEDED"_s);
        QCOMPARE(host.codeText(), u"Open to your network"_s);
        const QString port = QString::number(host.host()->port());
        // Every address the host reports must appear in addressLine as "address:port".
        for (const QString &address : host.host()->addresses())
            QVERIFY(host.addressLine().contains(address + u":"_s + port));
        // The settings change takes effect without any wait: addressLine is empty on the very next
        // check.
        m_env->settings->update([](Settings &s) { s.streamerMode = true; });
        QVERIFY(host.addressLine().isEmpty()); // addresses stay off a stream
        m_env->settings->update([](Settings &s) { s.streamerMode = false; });

        Side ben = joinLocal(host, u"Ben"_s);
        SessionViewModel &joiner = *ben.model;
        QTRY_COMPARE(host.playerCount(), 2);
        QVERIFY(joiner.isClient());
        QCOMPARE(joiner.dialogTitle(), u"Playing in Hana's game"_s);
        QCOMPARE(joiner.headerStatus(), u"Playing in Hana's game"_s);
        QCOMPARE(joiner.leaveQuestion().value(u"title"_s).toString(), u"Leave the game?"_s);
        QCOMPARE(host.leaveQuestion().value(u"title"_s).toString(),
                 u"End the game for everyone?"_s);
        QCOMPARE(host.leaveQuestion().value(u"action"_s).toString(), u"End game"_s);
        // A joined player cannot host on the same screen.
        joiner.setMode(u"global"_s);
        QVERIFY(joiner.isClient());

        // Ben's cursor and word reach the host in Ben's colour.
        ben.game->selectCell(8);
        // After selecting cell 8, Ben's game must have a current word; the test dereferences it
        // without a check.
        const Word word = *ben.game->currentWord();
        const QColor benColor = AppSettings::playerColorAt(5);
        // otherCursors maps a cell index to a colour, and wordTints holds one entry per cell of
        // Ben's word, all in Ben's colour.
        QTRY_COMPARE(host.otherCursors().value(8), benColor);
        QCOMPARE(host.wordTints().size(), word.cells.size());
        for (const int square : word.cells)
            QCOMPARE(host.wordTints().value(square), benColor);
        // Badges are keyed by word label. Exactly one is expected, with Ben's initial and his name
        // in the tip.
        const QVariantList badges = host.playersByWord().value(word.label());
        QCOMPARE(badges.size(), 1);
        QCOMPARE(badges.first().toMap().value(u"initial"_s).toString(), u"B"_s);
        QCOMPARE(badges.first().toMap().value(u"tip"_s).toString(), u"Ben is here"_s);
        m_env->settings->update([](Settings &s) { s.showOtherNames = false; });
        side.game->selectCell(0); // any change rebuilds what the host shows
        // With names hidden, the tip falls back to the initial: "B is here".
        QTRY_COMPARE(host.playersByWord().value(word.label()).first().toMap().value(u"tip"_s),
                     QVariant(u"B is here"_s));
        m_env->settings->update([](Settings &s) { s.showOtherNames = true; });

        // The host sees Ben's row with a remove button, Ben sees the host's.
        const QVariantMap benRow = host.players().value(1).toMap();
        // The host's list has the host at row 0 and Ben at row 1. Only the other player is
        // removable, and on the joiner's side nothing is.
        QCOMPARE(benRow.value(u"name"_s).toString(), u"Ben"_s);
        QVERIFY(benRow.value(u"removable"_s).toBool());
        QVERIFY(!host.players().value(0).toMap().value(u"removable"_s).toBool());
        QVERIFY(!joiner.players().value(0).toMap().value(u"removable"_s).toBool());
        // The joiner sees the host first and itself second, marked "(you)".
        QCOMPARE(joiner.players().value(1).toMap().value(u"name"_s).toString(), u"Ben (you)"_s);

        // Leaving is the player's own choice.
        Side cleo = joinLocal(host, u"Cleo"_s);
        QTRY_COMPARE(host.playerCount(), 3);
        // The spy must exist before leave(), because the toast arrives during the call; it is read
        // straight after, with no wait.
        QSignalSpy cleoToasts(cleo.model.get(), &SessionViewModel::toast);
        cleo.model->leave();
        // Leaving ends Cleo's side at once, while the host's count drops only later.
        QVERIFY(!cleo.model->active());
        QCOMPARE(toastText(cleoToasts, 0), u"You left the game. Keep solving on your own."_s);
        QTRY_COMPARE(host.playerCount(), 2);

        // Removed players go at once and cannot come back from their address.
        Side dev = joinLocal(host, u"Dev"_s);
        QTRY_COMPARE(host.playerCount(), 3);
        // Ben's id comes from the row captured earlier, before Cleo and Dev joined.
        const QString benId = benRow.value(u"id"_s).toString();
        const QVariantMap removing {
            {u"title"_s, u"Remove Ben?"_s},
            {u"text"_s, u"They leave the game right away and can't join it again."_s},
            {u"action"_s, u"Remove"_s}};
        QCOMPARE(host.removeQuestion(benId), removing);
        QSignalSpy benToasts(&joiner, &SessionViewModel::toast);
        host.removePlayer(benId);
        QTRY_VERIFY(!joiner.active());
        // Ben gets exactly one toast for being removed.
        QCOMPARE(benToasts.size(), 1);
        QCOMPARE(toastText(benToasts, 0),
                 u"The host removed you from the game. You can keep solving on your own."_s);
        QTRY_COMPARE(host.playerCount(), 2);
        // Ben's cursor on cell 8 is gone from the host's view once he is removed.
        QVERIFY(!host.otherCursors().contains(8));

        // The host ends the game; in streamer mode the host's name shows as initials.
        m_env->settings->update([](Settings &s) { s.streamerMode = true; });
        // Streamer mode applies to the joiner's title at once, shortening the host's name to "H".
        QCOMPARE(dev.model->dialogTitle(), u"Playing in H's game"_s);
        QSignalSpy devToasts(dev.model.get(), &SessionViewModel::toast);
        host.endSession();
        QTRY_VERIFY(!dev.model->active());
        QCOMPARE(toastText(devToasts, 0), u"H ended the game. You can keep solving on your own."_s);
    }

    // A Global host and its player each hear of a dropped relay connection once, and of its
    // return once; a relay that stays away ends the game.
    void troubleIsToldOncePerChange()
    {
        // Only the host's link passes through the cable to the relay; Ben below connects straight
        // to the relay. Cutting the cable therefore drops the host alone, and Ben hears of it
        // second-hand.
        Cable cable(m_relay->port());
        Side side = makeSide(u"ws://127.0.0.1:%1"_s.arg(cable.port()));
        SessionViewModel &host = *side.model;
        // true starts a Global game, which works through the relay and a six-character code.
        host.startHosting(true);
        QTRY_VERIFY(host.showCodeCard());
        // Ben joins by code through the relay, not by address.
        ClientSession::Joined joined =
            runTask(ClientSession::joinCode(host.host()->code(), joinerOptions(u"Ben"_s)));
        QVERIFY2(joined.session, qPrintable(joined.error));
        Side ben = makeSide(relayUrl());
        ben.model->attachJoined(std::move(joined.session));
        QTRY_COMPARE(host.playerCount(), 2);

        QSignalSpy hostToasts(&host, &SessionViewModel::toast);
        QSignalSpy benToasts(ben.model.get(), &SessionViewModel::toast);
        cable.cut();
        // The cable is still up after the cut, so the host gets back in. That gives exactly two
        // toasts on each side: one for the drop and one for the return.
        QTRY_COMPARE(hostToasts.size(), 2);
        QCOMPARE(toastText(hostToasts, 0),
                 u"Lost the connection to the Tessarine server. Reconnecting\u2026"_s);
        QCOMPARE(toastText(hostToasts, 1), u"Reconnected. Everyone is back in the game."_s);
        QTRY_COMPARE(benToasts.size(), 2);
        QCOMPARE(toastText(benToasts, 0),
                 u"The host's connection dropped. Waiting for them to come back\u2026"_s);
        QCOMPARE(toastText(benToasts, 1), u"The host is back."_s);

        // Further changes of the game tell nothing new.
        ben.game->selectCell(8);
        QTRY_VERIFY(host.otherCursors().contains(8));
        side.game->selectCell(2);
        QTRY_VERIFY(ben.model->otherCursors().contains(2));
        QCOMPARE(hostToasts.size(), 2);
        QCOMPARE(benToasts.size(), 2);

        // With the cable set down before the cut, the test expects the host's attempts to
        // reconnect to fail until the online game ends, within ten seconds.
        cable.setDown(true);
        cable.cut();
        QTRY_VERIFY_WITH_TIMEOUT(!host.active(), 10'000);
        // Only the last toast is checked, because any number of earlier toasts may have come while
        // the host was trying to reconnect.
        QCOMPARE(toastText(hostToasts, hostToasts.size() - 1),
                 u"Lost the connection to the Tessarine server, so the online game ended. "
                 u"You can keep solving on your own."_s);
    }

    // A joined player's check, reveal and autocheck are the host's to allow.
    void joinedPlayerFollowsTheHostsAssists()
    {
        // The local settings turn assists and autocheck on. The host below turns them off, so what
        // the joined solver shows proves that the host's choice wins.
        m_env->settings->update([](Settings &s) {
            s.requireCode = false;
            s.assistsEnabled = true;
            s.autocheck = true;
        });
        Side side = makeSide(relayUrl());
        side.model->startHosting(false);
        QTRY_VERIFY(side.model->host()->port() > 0);
        // Set before Ben joins, so the joined player starts with assists off.
        side.model->host()->setAssists(false, false);

        ClientSession::Joined joined =
            runTask(ClientSession::join(QHostAddress::LocalHost, side.model->host()->port(),
                                        QString(), joinerOptions(u"Ben"_s)));
        QVERIFY2(joined.session, qPrintable(joined.error));
        // The test builds the handoff by hand and deletes it right after openJoined, then keeps
        // using the solver's session.
        auto *handed = new JoinedGame;
        handed->puzBytes = joined.session->puzBytes();
        handed->entry.key = u"Small"_s;
        handed->session = std::move(joined.session);
        SolverViewModel solver;
        solver.openJoined(handed);
        delete handed;
        QVERIFY(solver.session()->isClient());
        QVERIFY(!solver.assistsOn()); // the local setting is on, the host's is off
        QVERIFY(!solver.game()->autocheck());

        // Turning assists on at the host reaches the joined solver later, so it is polled.
        side.model->host()->setAssists(true, true);
        QTRY_VERIFY(solver.assistsOn());
        QVERIFY(solver.game()->autocheck());
        // Closing the solver ends its session, and the host's count falls back to 1.
        solver.close();
        QVERIFY(!solver.session()->active());
        QTRY_COMPARE(side.model->playerCount(), 1);
    }

    // The library keeps the host's puzzle under "Shared" once and finds it again by its key; a
    // puzzle it cannot read ends the game.
    void libraryKeepsTheHostsPuzzle()
    {
        // A fresh, empty library, so totalCount counts only what joining keeps.
        QTemporaryDir library;
        m_env->settings->update([&library](Settings &s) {
            s.libraryPath = library.path();
            s.requireCode = false;
        });
        LibraryViewModel lib;
        lib.rescan();
        QTRY_VERIFY(!lib.loading());
        Side side = makeSide(relayUrl());
        side.model->startHosting(false);
        QTRY_VERIFY(side.model->host()->port() > 0);
        const QString address = u"127.0.0.1:%1"_s.arg(side.model->host()->port());

        // joinOnce joins by address, then hands the join to the library. joinedReady may fire
        // inside acceptJoin itself, so the spy is checked before waiting. It returns null on any
        // timeout and takes ownership of the JoinedGame the signal carries.
        const auto joinOnce = [&]() -> std::unique_ptr<JoinedGame> {
            JoinViewModel join;
            QSignalSpy joinedSpy(&join, &JoinViewModel::joined);
            join.joinByAddress(address);
            if (!joinedSpy.wait(10'000))
                return nullptr;
            QSignalSpy ready(&lib, &LibraryViewModel::joinedReady);
            lib.acceptJoin(&join);
            if (ready.isEmpty() && !ready.wait(10'000))
                return nullptr;
            return std::unique_ptr<JoinedGame>(ready.first().first().value<JoinedGame *>());
        };

        std::unique_ptr<JoinedGame> first = joinOnce();
        QVERIFY(first && first->session);
        const QString kept = QDir(library.path()).filePath(u"Shared/Small.puz"_s);
        // The host's puzzle is kept byte for byte under Shared/Small.puz in the library.
        QCOMPARE(QDir::cleanPath(first->entry.puzzlePath), kept);
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), smallPuzzle());
        // Dropping the JoinedGame ends Ben's part: the host's count falls back to 1, and the
        // library counts the kept puzzle.
        first.reset();
        QTRY_COMPARE(lib.totalCount(), 1);
        QTRY_COMPARE(side.model->playerCount(), 1);

        // A second join of the same game reuses the kept file, so Shared still holds a single
        // file.
        std::unique_ptr<JoinedGame> again = joinOnce();
        QVERIFY(again && again->session);
        QCOMPARE(QDir::cleanPath(again->entry.puzzlePath), kept);
        QCOMPARE(QDir(library.filePath(u"Shared"_s)).entryList(QDir::Files).size(), 1);
        again.reset();

        // A host whose puzzle does not parse.
        HostSession::Options options;
        options.name = u"Odd"_s;
        options.requireCode = false;
        // The bytes this host hands joiners do not parse, although its own game below is the good
        // small puzzle.
        options.puzBytes = "not a puzzle";
        options.listenAddress = QHostAddress::LocalHost;
        HostSession odd(std::move(options));
        // No announce targets, so this host is reached only by the address given below.
        odd.announcer().setTargets([] { return QStringList(); });
        Game oddGame(PuzFile::parse(smallPuzzle()));
        odd.attach(&oddGame);
        odd.start();
        JoinViewModel join;
        QSignalSpy joinedSpy(&join, &JoinViewModel::joined);
        join.joinByAddress(u"127.0.0.1:%1"_s.arg(odd.port()));
        QVERIFY(joinedSpy.wait(10'000));
        QSignalSpy notices(&lib, &LibraryViewModel::notice);
        QSignalSpy ready(&lib, &LibraryViewModel::joinedReady);
        // The failure is reported during acceptJoin itself: one notice arrives, no joinedReady
        // fires, and the host's player count falls back to 1.
        lib.acceptJoin(&join);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"The host's puzzle could not be read."_s);
        QVERIFY(ready.isEmpty());
        QTRY_COMPARE(odd.players().size(), 1);
        // Clears the library path before the temporary folder is deleted at the end of this test.
        m_env->settings->update([](Settings &s) { s.libraryPath.reset(); });
    }

    // The solver screen starts hosting as the setting says, counts the players on its button,
    // and asks before leaving or switching would disconnect someone.
    void solverScreenHostsAndAsks()
    {
        // Solver windows made from here on host through loopback hosts for the test relay; it is
        // reset at the end of the test.
        SessionViewModel::setDefaultHostFactory(loopbackHosts(relayUrl()));
        m_env->settings->update([](Settings &s) {
            s.hostMode = u"local"_s;
            s.requireCode = false;
        });
        SolverWindow solver;
        // open returns an error text, which is empty on success.
        const QString opened = solver.open(m_env->write(u"small.puz"_s, smallPuzzle()));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QQuickWindow &window = solver.window;
        QQuickItem *page = solver.page.get();
        auto *vm = page->property("viewModel").value<SolverViewModel *>();
        QTRY_VERIFY(vm->session()->isHost());
        QTRY_VERIFY(vm->session()->host()->port() > 0);

        auto *button = page->findChild<QQuickItem *>(u"playersButton"_s);
        auto *badge = button->findChild<QQuickItem *>(u"playersBadge"_s);
        // The badge is green while hosting and turns amber once hosting stops, as checked further
        // down.
        QCOMPARE(badge->property("color").value<QColor>(), QColor(u"#34D399"_s));
        // The badge's count is the text of its first child item.
        const auto badgeText = [badge] {
            return badge->childItems().first()->property("text").toString();
        };
        QCOMPARE(badgeText(), u"1"_s);
        QTRY_VERIFY(page->findChild<QQuickItem *>(u"headerStatus"_s)
                        ->property("text")
                        .toString()
                        .startsWith(u"Hosting on Wi-Fi"_s));

        // Ben joins the window's own session, with no code, because requireCode is off.
        Side ben = joinLocal(*vm->session(), u"Ben"_s);
        QTRY_COMPARE(badgeText(), u"2"_s);

        // Back asks first; declining keeps the game.
        QSignalSpy closing(page, SIGNAL(closeRequested()));
        // With another player in the game, back opens leaveConfirm instead of emitting
        // closeRequested.
        QMetaObject::invokeMethod(page, "back");
        auto *leaveConfirm = page->findChild<QObject *>(u"leaveConfirm"_s);
        QTRY_VERIFY(leaveConfirm->property("opened").toBool());
        QCOMPARE(leaveConfirm->property("title").toString(), u"End the game for everyone?"_s);
        // Declining closes the question and keeps the session active.
        QMetaObject::invokeMethod(leaveConfirm, "reject");
        QTRY_VERIFY(!leaveConfirm->property("visible").toBool());
        QVERIFY(closing.isEmpty());
        QVERIFY(vm->session()->active());

        // Offline from the players dialog, confirmed.
        auto *people = page->findChild<QObject *>(u"peopleDialog"_s);
        // Clicking the players button opens the people dialog, whose offline option is found
        // inside the dialog's contentItem.
        clickItem(&window, button);
        QTRY_VERIFY(people->property("opened").toBool());
        auto *offline =
            findItem(people->property("contentItem").value<QQuickItem *>(), u"mode_offline"_s);
        QVERIFY(offline);
        clickItem(&window, offline);
        auto *modeConfirm = page->findChild<QObject *>(u"modeConfirm"_s);
        QTRY_VERIFY(modeConfirm->property("opened").toBool());
        QCOMPARE(modeConfirm->property("title").toString(), u"Stop hosting?"_s);
        QCOMPARE(modeConfirm->property("text").toString(),
                 u"1 other player will be disconnected."_s);
        // Accepting stops hosting, drops Ben, and writes offline back to the settings.
        QMetaObject::invokeMethod(modeConfirm, "accept");
        QTRY_VERIFY(!vm->session()->active());
        QTRY_VERIFY(!ben.model->active());
        QCOMPARE(badgeText(), u"1"_s);
        QCOMPARE(badge->property("color").value<QColor>(), QColor(u"#FBBF24"_s));
        QCOMPARE(m_env->settings->settings().hostMode, u"offline"_s);

        // Alone again: back closes at once.
        QMetaObject::invokeMethod(people, "close");
        // With nobody else in the game, back emits closeRequested at once, with no question.
        QMetaObject::invokeMethod(page, "back");
        QCOMPARE(closing.size(), 1);
        // Resets the default factory, so later solver windows do not use this relay.
        SessionViewModel::setDefaultHostFactory({});
    }

    // The code field keeps letters and digits only, upper-cased, at most six; a short code is
    // refused before anything connects.
    void joinDialogFiltersTheCode()
    {
        // A standalone engine loads the dialog from the resources, apart from any solver window.
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine, QUrl(u"qrc:/Tessarine/net/JoinDialog.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQuickWindow window;
        // The window must be shown and exposed before typing, so the key clicks reach the focused
        // field.
        window.resize(700, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
            {{u"parent"_s, QVariant::fromValue(window.contentItem())}}));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *field = dialog->findChild<QQuickItem *>(u"codeField"_s);
        QTRY_VERIFY(field->hasActiveFocus());
        // Typing "k7 pm2x!" drops the space and the "!" and upper-cases the letters, giving
        // "K7PM2X".
        for (const QChar c : u"k7 pm2x!"_s)
            QTest::keyClick(&window, c.toLatin1());
        QCOMPARE(field->property("text").toString(), u"K7PM2X"_s);

        // Backspace leaves "K7PM2", five characters, so Return is refused with the format error
        // and nothing starts connecting.
        QTest::keyClick(&window, Qt::Key_Backspace);
        auto *model = dialog->property("viewModel").value<JoinViewModel *>();
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(model->error(), u"Game codes are 6 letters and numbers, like K7PM2X."_s);
        QVERIFY(!model->busy());
        QVERIFY(dialog->findChild<QQuickItem *>(u"joinError"_s)->isVisible());
    }
};

TESSARINE_UI_TEST_MAIN(TestSharing)
#include "tst_sharing.moc"
