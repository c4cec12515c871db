// Casting end to end: the solver screen's TV button, the cast dialog finding a fake device through
// a loopback responder, the device receiving the watch message, and the receiver page (served by
// the relay started here, in headless Chromium with a stand-in for the cast platform's receiver
// library) joining the game and following it as the solver types, changes the view and stops;
// and the dialog's code typed into the TV page of a TV's browser.
//
// With TESSARINE_TV_SHOTS set to a folder, the receiver page is also saved there as PNG files.

#include "loopbackhosts.h"
#include "server/relayserver.h"
#include "support/chromium.h"
#include "support/fakecastdevice.h"
#include "support/mdnsanswer.h"
#include "ui/cast/castviewmodel.h"
#include "ui/game/solverviewmodel.h"
#include "ui/net/sessionviewmodel.h"
#include "uitest.h"

#include <QNetworkDatagram>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUdpSocket>

using namespace tessarine;
using namespace Qt::StringLiterals;
using testing::FakeCastDevice;

class TestCastReceiver : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<FakeCastDevice> m_tv;
    std::unique_ptr<QUdpSocket> m_responder;
    testing::Chromium m_browser;
    qsizetype m_delivered = 0;

    [[nodiscard]] QString relayUrl() const { return u"ws://127.0.0.1:%1"_s.arg(m_relay->port()); }

    /// Hands the device's new application messages to the receiver page, as the cast platform
    /// would.
    void forward()
    {
        const QList<FakeCastDevice::Json> messages = m_tv->appMessages();
        for (; m_delivered < messages.size(); ++m_delivered)
            m_browser.evaluate(
                u"window.__castStandIn.deliver('urn:x-cast:app.tessarine', %1)"_s.arg(
                    QString::fromStdString(messages[m_delivered].dump())));
    }

    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("TESSARINE_TV_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(m_browser.screenshot(folder + u'/' + name + u".png"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        RelayServer::Options options;
        options.port = 0;
        m_relay = std::make_unique<RelayServer>(options);
        QString error;
        QVERIFY2(m_relay->listen(&error), qPrintable(error));
        SessionViewModel::setDefaultHostFactory(loopbackHosts(relayUrl()));

        m_tv = std::make_unique<FakeCastDevice>();
        m_responder = std::make_unique<QUdpSocket>();
        QVERIFY(m_responder->bind(QHostAddress::LocalHost, 0));
        connect(m_responder.get(), &QUdpSocket::readyRead, this, [this] {
            while (m_responder->hasPendingDatagrams()) {
                const QNetworkDatagram d = m_responder->receiveDatagram();
                m_responder->writeDatagram(testing::MdnsAnswer()
                                               .txt({"id=den", "fn=Den TV", "md=Stick"})
                                               .srv(m_tv->device().port, u"den.local"_s)
                                               .a("127.0.0.1")
                                               .bytes(),
                                           d.senderAddress(), quint16(d.senderPort()));
            }
        });
        Caster::Options cast;
        cast.discovery.group = QHostAddress::LocalHost;
        cast.discovery.port = m_responder->localPort();
        cast.discovery.rounds = 1;
        cast.discovery.wait = std::chrono::milliseconds(100);
        cast.discovery.interfaces = [] { return QList<QNetworkInterface>(); };
        cast.scan.targets = [] { return QList<QHostAddress>(); };
        cast.appId = QString::fromLatin1(FakeCastDevice::AppId);
        CastViewModel::setDefaultOptions(cast);

        m_env->settings->update([this](Settings &s) {
            s.hostMode = u"offline"_s;
            s.castView = u"party"_s;
            s.relayUrl = relayUrl();
            s.playerName = u"Ana"_s;
        });

        if (testing::Chromium::binary().isEmpty())
            QFAIL("Chromium is missing: scripts/install-deps.sh installs it.");
        const QString started = m_browser.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    void cleanupTestCase()
    {
        CastViewModel::setDefaultOptions(std::nullopt);
        SessionViewModel::setDefaultHostFactory({});
    }

    void dialogDeviceAndReceiverPage()
    {
        // The receiver page as the device would load it once the application launches.
        QVERIFY(m_browser.openPage(1920, 1080, testing::CastStandIn));
        QVERIFY(
            m_browser.navigate(QUrl(u"http://127.0.0.1:%1/tv/receiver"_s.arg(m_relay->port()))));
        QCOMPARE(m_browser.text(u"document.body.dataset.screen"_s), u"waiting"_s);

        SolverWindow solver;
        const QString opened = solver.open(m_env->write(u"small.puz"_s, smallPuzzle()));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QQuickWindow &window = solver.window;
        QQuickItem *page = solver.page.get();
        auto *vm = page->property("viewModel").value<SolverViewModel *>();
        QVERIFY(vm);
        QVERIFY(!vm->session()->active());

        // The TV button opens the dialog, which finds the device; picking it casts.
        auto *dialog = page->findChild<QObject *>(u"castDialog"_s);
        clickItem(&window, page->findChild<QQuickItem *>(u"tvButton"_s));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *content = dialog->property("contentItem").value<QQuickItem *>();
        QQuickItem *den = nullptr;
        QTRY_VERIFY((den = findItem(content, u"castTarget_den"_s, true)) != nullptr);
        QTRY_VERIFY(den->isEnabled() && den->isVisible());
        clickItem(&window, den);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(m_tv->running());
        QTRY_COMPARE(m_tv->appMessages().size(), 1);
        QCOMPARE(m_tv->appMessages().first().value("t", ""), "watch");
        QVERIFY(vm->session()->active());

        forward();
        QVERIFY2(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s),
                 qPrintable(m_browser.text(u"document.body.innerText"_s)));
        QCOMPARE(m_browser.text(u"document.getElementById('puzzleTitle').textContent"_s),
                 u"Small"_s);
        QCOMPARE(
            m_browser.text(u"document.querySelector('#players .name').firstChild.textContent"_s),
            u"Ana"_s);

        // The solver types; the TV shows the letter.
        QTest::keyClick(&window, Qt::Key_B);
        QVERIFY(m_browser.waitFor(
            u"document.querySelector('#grid [data-i=\"0\"] .letter').textContent === 'B'"_s));
        shot(u"cast-party-1920"_s);

        // The view picker of the casting dialog reaches the TV.
        clickItem(&window, page->findChild<QQuickItem *>(u"tvButton"_s));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(findItem(dialog->property("header").value<QQuickItem *>(), u"castTitle"_s)
                     ->property("text")
                     .toString(),
                 u"Casting to Den TV"_s);
        QQuickItem *mirror = findItem(content, u"view_mirror"_s, true);
        QVERIFY(mirror);
        clickItem(&window, mirror);
        QTRY_COMPARE(m_tv->appMessages().size(), 2);
        forward();
        QVERIFY(m_browser.waitFor(u"document.body.classList.contains('mirror')"_s));
        QCOMPARE(m_browser.text(u"document.getElementById('mirrorText').textContent"_s),
                 u"Top row"_s);
        shot(u"cast-mirror-1920"_s);

        // Stopping ends the game that only the TV watched; the page says so.
        QQuickItem *stop = nullptr;
        QTRY_VERIFY(
            (stop = findItem(dialog->property("footer").value<QQuickItem *>(), u"stopCasting"_s))
            != nullptr);
        clickItem(&window, stop);
        QTRY_VERIFY(!vm->session()->active());
        QTRY_VERIFY(!m_tv->running());
        QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
        QCOMPARE(m_browser.text(u"document.getElementById('endReason').textContent"_s),
                 u"Ana ended the game."_s);
        const QStringList problems = m_browser.takeProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // "Get a code" in the dialog, typed into a TV's browser on the TV page: the solver's game
    // shows there and follows the solver's typing; ending the game from the solver ends it there.
    void codeFromTheDialogOnABrowserTv()
    {
        SolverWindow solver;
        const QString opened = solver.open(m_env->write(u"code.puz"_s, smallPuzzle(u"By code"_s)));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QQuickWindow &window = solver.window;
        QQuickItem *page = solver.page.get();
        auto *vm = page->property("viewModel").value<SolverViewModel *>();

        auto *dialog = page->findChild<QObject *>(u"castDialog"_s);
        clickItem(&window, page->findChild<QQuickItem *>(u"tvButton"_s));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *content = dialog->property("contentItem").value<QQuickItem *>();
        clickItem(&window, findItem(content, u"getCode"_s, true));
        QQuickItem *codeLabel = nullptr;
        QTRY_VERIFY((codeLabel = findItem(content, u"tvCode"_s, true)) != nullptr);
        const QString code = codeLabel->property("text").toString().remove(u' ');
        QCOMPARE(code.size(), 6);
        QCOMPARE(code, vm->session()->host()->roomCode());
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QVERIFY(m_browser.openPage(1280, 720));
        QVERIFY(m_browser.navigate(QUrl(u"http://127.0.0.1:%1/tv"_s.arg(m_relay->port()))));
        for (const QChar c : code)
            m_browser.press(QString(c).toLower());
        QVERIFY2(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s),
                 qPrintable(m_browser.text(u"document.body.innerText"_s)));
        QCOMPARE(m_browser.text(u"document.getElementById('puzzleTitle').textContent"_s),
                 u"By code"_s);

        QTest::keyClick(&window, Qt::Key_A);
        QVERIFY(m_browser.waitFor(
            u"document.querySelector('#grid [data-i=\"0\"] .letter').textContent === 'A'"_s));
        shot(u"code-party-1280"_s);

        vm->session()->endSession();
        QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
        const QStringList problems = m_browser.takeProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

TESSARINE_UI_TEST_MAIN(TestCastReceiver)
#include "tst_castreceiver.moc"
