// The join dialog's model against a real host on loopback: the games it hears, the code prompt,
// joining by address, and every error sentence.

#include "core/game/game.h"
#include "core/net/hostsession.h"
#include "core/puzzle/puzfile.h"
#include "ui/net/joinviewmodel.h"
#include "uitest.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

using namespace tessarine;

// Runs a HostSession in the test process and a JoinViewModel against it, both held to loopback so
// nothing leaves the machine. The host's announcer is aimed at a UDP port the test picks, and the
// model's browser listens on that same port, so the game list fills without multicast. The name
// and colour set once in initTestCase are what the host later records for the joining player. The
// error test needs no host: its inputs are refused before any connection, or sent to a TCP port
// that was just freed.
class TestJoin : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;

private Q_SLOTS:
    // These settings are read when the model joins; findsAGameAndAsksForItsCode checks that the
    // host lists "Ann" with colour 3.
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        m_env->settings->update([](Settings &s) {
            s.playerName = u"Ann"_qs;
            s.playerColor = 3;
        });
    }

    void findsAGameAndAsksForItsCode()
    {
        // The host announces on loopback only, to a port of the test's own.
        QUdpSocket probe;
        // Binding to port 0 lets the system choose a free port; closing the socket gives it back
        // so the announcer and the browser can share it.
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();

        HostSession::Options options;
        options.name = u"Hana"_qs;
        options.color = 5;
        options.requireCode = true;
        options.puzBytes = smallPuzzle(u"Sunday"_qs);
        options.title = u"Sunday"_qs;
        options.listenAddress = QHostAddress::LocalHost;
        Game game(PuzFile::parse(options.puzBytes));
        HostSession host(std::move(options));
        host.announcer().setTargets([] { return QStringList {u"127.0.0.1"_qs}; }, port);
        host.attach(&game);
        host.start();
        // The port reads 0 until the host is listening; joining by address later needs the real
        // number.
        QTRY_VERIFY(host.port() > 0);

        JoinViewModel vm;
        vm.browser().setListenAddress(QHostAddress::LocalHost, port);
        vm.start();
        // Announcements arrive asynchronously, so the list is polled until the single game
        // appears.
        QTRY_COMPARE(vm.games().size(), 1);
        const QVariantMap card = vm.games().first().toMap();
        QCOMPARE(card.value(u"title"_qs).toString(), u"Sunday"_qs);
        QCOMPARE(card.value(u"host"_qs).toString(), u"Hana"_qs);
        QCOMPARE(card.value(u"initial"_qs).toString(), u"H"_qs);
        QCOMPARE(card.value(u"color"_qs).toInt(), 5);
        QCOMPARE(card.value(u"playersText"_qs).toString(), u"1 player"_qs);
        QVERIFY(card.value(u"code"_qs).toBool());

        // A game that needs a code asks for it; a wrong one is the host's refusal.
        vm.joinGame(0);
        QVERIFY(vm.askingCode());
        QCOMPARE(vm.codeTitle(), u"Code for Hana's game"_qs);
        // answerCode starts the join at once, so busy is already true; the host's refusal arrives
        // later and ends it.
        vm.answerCode(u"0000"_qs);
        QVERIFY(vm.busy());
        QTRY_VERIFY(!vm.busy());
        QCOMPARE(vm.error(), u"That code is not right. Check the code on the host's screen."_qs);

        // Streamer mode shows only initials.
        m_env->settings->update([](Settings &s) { s.streamerMode = true; });
        // The card is rebuilt from the current settings, so the streamer setting takes effect
        // without restarting the browser.
        QCOMPARE(vm.games().first().toMap().value(u"host"_qs).toString(), u"H"_qs);
        m_env->settings->update([](Settings &s) { s.streamerMode = false; });

        // The spy exists before the join starts, so a quick joined signal is still counted.
        QSignalSpy joined(&vm, &JoinViewModel::joined);
        vm.joinGame(0);
        vm.answerCode(host.code());
        QTRY_COMPARE(joined.size(), 1);
        QVERIFY(vm.error().isEmpty());
        // takeSession moves the session out of the model; from here the test owns it and closes it
        // at the end.
        std::unique_ptr<ClientSession> session = vm.takeSession();
        QVERIFY(session);
        QCOMPARE(session->hostName(), u"Hana"_qs);
        // Two players: the host herself and Ann.
        QTRY_COMPARE(host.players().size(), 2);
        QCOMPARE(host.players().last().name, u"Ann"_qs);
        QCOMPARE(host.players().last().color, 3);

        // By address: the host's plain answer says a code is needed and who hosts.
        vm.joinByAddress(u" 127.0.0.1 : %1 "_qs.arg(host.port()));
        QTRY_VERIFY(vm.askingCode());
        QCOMPARE(vm.codeTitle(), u"Code for Hana's game"_qs);
        vm.cancelCode();
        QVERIFY(!vm.askingCode());
        session->close();
        vm.stop();
        host.close();
    }

    void errorsAreSentences()
    {
        JoinViewModel vm;
        // Four characters fail the six-character rule before anything is sent, so busy stays
        // false.
        vm.joinByCode(u"k7pm"_qs);
        QCOMPARE(vm.error(), u"Game codes are 6 letters and numbers, like K7PM2X."_qs);
        QVERIFY(!vm.busy());
        for (const QString &typed :
             {u"192.168.1.20"_qs, u"host:port"_qs, u"1.2.3.4:123456"_qs, u"a b:80"_qs}) {
            vm.joinByAddress(typed);
            QCOMPARE(
                vm.error(),
                u"Enter the address shown on the host's Players screen, like 192.168.1.20:52814."_qs);
        }
        // Nothing answers on a port just given back.
        QTcpServer probe;
        // The same trick with TCP: a port freed a moment ago refuses the connection, which gives
        // the "no game answered" sentence.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closed = probe.serverPort();
        probe.close();
        vm.joinByAddress(u"127.0.0.1:%1"_qs.arg(closed));
        QTRY_VERIFY(!vm.busy());
        QCOMPARE(vm.error(), u"No Tessarine game answered at that address."_qs);
    }
};

TESSARINE_UI_TEST_MAIN(TestJoin)
#include "tst_join.moc"
