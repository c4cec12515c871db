// "Show on a TV" from the solver's side: finding a fake cast device through a loopback mDNS
// responder (or the port scan), casting a game hosted for the TV alone or shared already, the
// view, the TV page's code, and the ways casting stops. Nothing is multicast: discovery asks
// 127.0.0.1, and hosts and the relay stay on loopback.

#include "core/game/game.h"
#include "core/puzzle/puzfile.h"
#include "loopbackhosts.h"
#include "server/relayserver.h"
#include "support/fakecastdevice.h"
#include "support/mdnsanswer.h"
#include "support/quicktimings.h"
#include "ui/cast/castviewmodel.h"
#include "ui/net/sessionviewmodel.h"
#include "uitest.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace tessarine;
using namespace Qt::StringLiterals;
using testing::FakeCastDevice;
using Json = nlohmann::ordered_json;

namespace {

// The answer a cast device gives: its id, name and model, its port, and 127.0.0.1.
QByteArray castAnswer(quint16 port)
{
    return testing::MdnsAnswer()
        .txt({"id=den", "fn=Den TV", "md=Stick"})
        .srv(port, u"den.local"_s)
        .a("127.0.0.1")
        .bytes();
}

} // namespace

class TestCast : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<FakeCastDevice> m_tv;
    std::unique_ptr<QUdpSocket> m_responder;
    int m_queries = 0;
    bool m_answering = true;
    std::unique_ptr<Game> m_game;
    std::unique_ptr<SessionViewModel> m_session;
    std::unique_ptr<CastViewModel> m_cast;

    [[nodiscard]] QString relayUrl() const { return u"ws://127.0.0.1:%1"_s.arg(m_relay->port()); }

    void castTo(const QString &id)
    {
        QSignalSpy done(m_cast.get(), &CastViewModel::pickDone);
        m_cast->pick(id);
        QCOMPARE(m_cast->connectingId(), id);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(m_cast->error(), QString());
        QVERIFY(m_cast->casting());
    }

    void search()
    {
        m_cast->opened();
        QVERIFY(m_cast->searching());
        QTRY_VERIFY(!m_cast->searching());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        RelayServer::Options options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        m_relay = std::make_unique<RelayServer>(options);
        QString error;
        QVERIFY2(m_relay->listen(&error), qPrintable(error));
        SessionViewModel::setDefaultHostFactory(loopbackHosts(relayUrl()));
    }

    void cleanupTestCase() { SessionViewModel::setDefaultHostFactory({}); }

    void init()
    {
        m_tv = std::make_unique<FakeCastDevice>();
        m_responder = std::make_unique<QUdpSocket>();
        QVERIFY(m_responder->bind(QHostAddress::LocalHost, 0));
        m_queries = 0;
        m_answering = true;
        connect(m_responder.get(), &QUdpSocket::readyRead, this, [this] {
            while (m_responder->hasPendingDatagrams()) {
                const QNetworkDatagram d = m_responder->receiveDatagram();
                ++m_queries;
                if (m_answering)
                    m_responder->writeDatagram(castAnswer(m_tv->device().port), d.senderAddress(),
                                               quint16(d.senderPort()));
            }
        });
        Caster::Options options;
        options.discovery.group = QHostAddress::LocalHost;
        options.discovery.port = m_responder->localPort();
        options.discovery.rounds = 1;
        options.discovery.wait = std::chrono::milliseconds(100);
        options.discovery.interfaces = [] { return QList<QNetworkInterface>(); };
        options.scan.targets = [] {
            return QList<QHostAddress> {QHostAddress(QHostAddress::LocalHost)};
        };
        options.scan.port = m_tv->device().port;
        options.timings = {std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                           std::chrono::seconds(5)};
        options.appId = QString::fromLatin1(FakeCastDevice::AppId);
        CastViewModel::setDefaultOptions(options);

        m_env->settings->update([this](Settings &s) {
            s.castView = u"party"_s;
            s.streamerMode = false;
            s.relayUrl = relayUrl();
            s.tvPageUrl = u"https://tessarine.app/tv"_s;
        });
        m_game = std::make_unique<Game>(PuzFile::parse(smallPuzzle()));
        m_session = std::make_unique<SessionViewModel>();
        m_session->setGame(m_game.get(), smallPuzzle(), u"Small"_s);
        m_cast = std::make_unique<CastViewModel>();
        m_cast->setSession(m_session.get());
    }

    void cleanup()
    {
        m_cast.reset();
        m_session.reset();
        m_game.reset();
        m_responder.reset();
        m_tv.reset();
        CastViewModel::setDefaultOptions(std::nullopt);
    }

    // An unshared game is hosted for the TV alone; the device is told the room's code, the
    // relay and the view; the view changes; stopping ends the TV's game and the application.
    void castAnUnsharedGame()
    {
        search();
        QCOMPARE(m_queries, 1);
        QCOMPARE(m_cast->targets(),
                 (QVariantList {QVariantMap {
                     {u"id"_s, u"den"_s}, {u"name"_s, u"Den TV"_s}, {u"detail"_s, u"Stick"_s}}}));
        castTo(u"den"_s);
        QCOMPARE(m_cast->targetName(), u"Den TV"_s);
        HostSession *host = m_session->host();
        QVERIFY(host);
        QVERIFY(!host->global() && !host->lan());
        QTRY_COMPARE(m_tv->appMessages().size(), 1);
        QCOMPARE(m_tv->appMessages().first(),
                 Json({{"t", "watch"},
                       {"code", host->roomCode().toStdString()},
                       {"relay", relayUrl().toStdString()},
                       {"view", "party"}}));
        QVERIFY(!host->roomCode().isEmpty());

        m_cast->chooseView(u"mirror"_s);
        QTRY_COMPARE(m_tv->appMessages().size(), 2);
        QCOMPARE(m_tv->appMessages().last(), Json({{"t", "view"}, {"view", "mirror"}}));
        QCOMPARE(m_env->settings->settings().castView, u"mirror"_s);
        QCOMPARE(m_cast->view(), u"mirror"_s);

        m_cast->opened(); // while casting: no new search
        QVERIFY(!m_cast->searching());
        QTest::qWait(150);
        QCOMPARE(m_queries, 1);

        QSignalSpy ended(m_cast.get(), &CastViewModel::castEnded);
        m_cast->stop();
        QVERIFY(!m_cast->casting());
        QVERIFY(!m_session->active());
        QTRY_VERIFY(!m_tv->running());
        QCOMPARE(ended.size(), 0);
    }

    // Stopping leaves a Global game going; the view changed while not casting is only stored.
    void stopKeepsASharedGame()
    {
        m_session->startHosting(true);
        QTRY_VERIFY(!m_session->host()->roomCode().isEmpty());
        m_cast->chooseView(u"mirror"_s);
        search();
        castTo(u"den"_s);
        QTRY_COMPARE(m_tv->appMessages().size(), 1);
        QCOMPARE(m_tv->appMessages().first().value("code", ""),
                 m_session->host()->roomCode().toStdString());
        QCOMPARE(m_tv->appMessages().first().value("view", ""), "mirror");
        m_cast->stop();
        QVERIFY(m_session->active());
        QVERIFY(m_session->host()->global());
    }

    // The TV turning off is told once, and casting is over; so is the game hosted for it alone.
    void tvTurnedOff()
    {
        search();
        castTo(u"den"_s);
        QVERIFY(m_session->active());
        QSignalSpy ended(m_cast.get(), &CastViewModel::castEnded);
        m_tv->turnOff();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!m_cast->casting());
        QVERIFY(!m_session->active());
        m_tv->drop();
        QTest::qWait(100);
        QCOMPARE(ended.size(), 1);
    }

    // Once the TV page's code was asked for, a browser may be watching with it: the game hosted
    // for the TVs goes on when the cast device goes away, and the code stays.
    void askedCodeKeepsTheTvGame()
    {
        m_cast->getCode();
        QTRY_VERIFY(!m_cast->code().isEmpty());
        const QString code = m_cast->code();
        search();
        castTo(u"den"_s);
        QSignalSpy ended(m_cast.get(), &CastViewModel::castEnded);
        m_tv->turnOff();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(m_session->active());
        QCOMPARE(m_cast->code(), code);

        // A new game has a new room: the old code is no longer offered.
        m_session->setMode(u"global"_s);
        QTRY_VERIFY(m_session->host() && m_session->host()->global());
        QTRY_VERIFY(m_cast->code().isEmpty());
    }

    // A game started for a cast that then fails to reach the relay is not left running.
    void sendingFailsEndsTheTvGame()
    {
        SessionViewModel::setDefaultHostFactory(loopbackHosts(u"ws://127.0.0.1:9"_s));
        auto unreachable = std::make_unique<SessionViewModel>();
        unreachable->setGame(m_game.get(), smallPuzzle(), u"Small"_s);
        m_cast->setSession(unreachable.get());
        m_session.swap(unreachable);
        SessionViewModel::setDefaultHostFactory(loopbackHosts(relayUrl()));
        search();
        m_cast->pick(u"den"_s);
        QTRY_VERIFY(m_cast->connectingId().isEmpty());
        QCOMPARE(m_cast->error(),
                 u"Could not reach the Tessarine server. Check your internet connection."_s);
        QVERIFY(!m_cast->casting());
        QVERIFY(!m_session->active());
        QTRY_VERIFY(!m_tv->running());
    }

    void pickFailures_data()
    {
        QTest::addColumn<int>("launch");
        QTest::addColumn<QString>("error");
        QTest::newRow("not registered")
            << int(FakeCastDevice::Launch::notFound)
            << u"Den TV could not start Tessarine. While it is in testing, it only runs on "
               u"Chromecasts registered in the Google Cast console."_s;
        QTest::newRow("another application")
            << int(FakeCastDevice::Launch::other) << u"Den TV did not start Tessarine."_s;
    }

    void pickFailures()
    {
        QFETCH(int, launch);
        QFETCH(QString, error);
        m_tv->launch = FakeCastDevice::Launch(launch);
        search();
        QSignalSpy changed(m_cast.get(), &CastViewModel::changed);
        m_cast->pick(u"den"_s);
        QTRY_VERIFY(m_cast->connectingId().isEmpty());
        QCOMPARE(m_cast->error(), error);
        QVERIFY(!m_cast->casting());

        m_cast->pick(u"gone"_s);
        QTRY_COMPARE(m_cast->error(), u"That device is no longer available."_s);
    }

    // With no mDNS answer, the devices that answer on the cast port are offered.
    void scanFallback()
    {
        m_answering = false;
        search();
        QCOMPARE(m_cast->targets().size(), 1);
        const QVariantMap target = m_cast->targets().first().toMap();
        QCOMPARE(target.value(u"name"_s), u"Cast device at 127.0.0.1"_s);
        QCOMPARE(target.value(u"detail"_s), u"127.0.0.1"_s);
    }

    // The TV page's code is the room's; streamer mode shows dots unless peeked at.
    void codeForTheTvPage()
    {
        QCOMPARE(CastViewModel::tvPage(), u"tessarine.app/tv"_s);
        m_cast->getCode();
        QVERIFY(m_cast->codeBusy());
        QTRY_VERIFY(!m_cast->codeBusy());
        const QString code = m_cast->code();
        QCOMPARE(code.size(), 6);
        QCOMPARE(code, m_session->host()->roomCode());
        QStringList spaced;
        for (const QChar c : code)
            spaced.append(QString(c));
        QCOMPARE(m_cast->spacedCode(), spaced.join(u' '));

        m_env->settings->update([](Settings &s) { s.streamerMode = true; });
        QVERIFY(m_cast->hideCode());
        QCOMPARE(m_cast->maskedCode(), u"\u2022 \u2022 \u2022 \u2022 \u2022 \u2022"_s);
    }
};

TESSARINE_UI_TEST_MAIN(TestCast)
#include "tst_cast.moc"
