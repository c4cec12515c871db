// Finding cast devices: the mDNS query's bytes, reading answers (compressed names, TXT keys,
// SRV ports, broken datagrams), discovery against a responder on loopback, and the port scan's
// address list and probes. Nothing here is multicast: discovery is pointed at 127.0.0.1.

#include "core/cast/castdevice.h"
#include "support/fakecastdevice.h"
#include "support/mdnsanswer.h"
#include "support/runtask.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

const QHostAddress Sender(u"192.168.1.40"_s);

} // namespace

class TestCastDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The query must match these bytes exactly; castdevicehelper also compares incoming datagrams
    // against mdnsQuery.
    void queryBytes()
    {
        const QByteArray q = mdnsQuery();
        QCOMPARE(q.size(), 40);
        QCOMPARE(q.toHex(),
                 QByteArray("000000000001000000000000"
                            "0b5f676f6f676c6563617374045f746370056c6f63616c00"
                            "000c0001"));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("text"); // the device's text form, "" for none
        QTest::addColumn<QString>("id");

        // A full answer: id from TXT, name and model from fn and md, port from SRV and address
        // from the A record, shown as name (model) address:port.
        QTest::newRow("txt, srv and a")
            << testing::MdnsAnswer(1)
                   .ptr(u"Chromecast-abc._googlecast._tcp.local"_s)
                   .txt({"id=abc123", "fn=Living Room", "md=Chromecast Ultra"})
                   .srv(8010, u"abc.local"_s)
                   .a("192.168.1.50")
                   .bytes()
            << u"Living Room (Chromecast Ultra) 192.168.1.50:8010"_s << u"abc123"_s;
        // With no TXT, SRV or A record, the id is the whole instance name, the port falls back to
        // 8009 and the address to the sender.
        QTest::newRow("ptr only: named by its first label, known by the instance")
            << testing::MdnsAnswer().ptr(u"Kitchen._googlecast._tcp.local"_s).bytes()
            << u"Kitchen () 192.168.1.40:8009"_s << u"Kitchen._googlecast._tcp.local"_s;
        // A PTR for another service type with no fn yields no device.
        QTest::newRow("another service without fn")
            << testing::MdnsAnswer().ptr(u"Printer._ipp._tcp.local"_s, u"_ipp._tcp.local"_s).bytes()
            << QString() << QString();
        // A string with an empty key or no '=' is skipped, and md from the second TXT record
        // replaces the first. With no PTR or SRV, the id is the sender address.
        QTest::newRow("fn without ptr; skipped strings; later values win")
            << testing::MdnsAnswer()
                   .txt({"=x", "novalue", "fn=Den", "md=Old"})
                   .txt({"md=New"})
                   .bytes()
            << u"Den (New) 192.168.1.40:8009"_s << u"192.168.1.40"_s;
        QTest::newRow("srv target is the id when nothing better")
            << testing::MdnsAnswer().txt({"fn=Hall"}).srv(8009, u"hall.local"_s).bytes()
            << u"Hall () 192.168.1.40:8009"_s << u"hall.local"_s;
        // An fn made only of control characters and a space is cleaned to empty, and the name
        // falls back to Chromecast.
        QTest::newRow("name cleaned to nothing")
            << testing::MdnsAnswer().txt({"fn=\x01\x02 "}).bytes()
            << u"Chromecast () 192.168.1.40:8009"_s << u"192.168.1.40"_s;

        // A pointer to itself: 64 steps, then "bad name".
        QByteArray loop = testing::MdnsAnswer().bytes(1);
        loop.append("\xC0\x0C", 2);
        QTest::newRow("self pointer") << loop << QString() << QString();
        // Eleven bytes cannot hold the twelve-byte DNS header.
        QTest::newRow("short") << QByteArray(11, '\0') << QString() << QString();
        QByteArray many = testing::MdnsAnswer().txt({"fn=X"}).bytes(65);
        // Expected to yield no device even though the answer carries a usable fn.
        QTest::newRow("over 64 records") << many << QString() << QString();
        QByteArray cut = testing::MdnsAnswer().txt({"fn=Cut"}).bytes();
        cut.chop(2);
        QTest::newRow("record past the end") << cut << QString() << QString();
        QByteArray label = testing::MdnsAnswer().bytes(1);
        // A label length of 32 with only three bytes after it.
        label.append("\x20"
                     "abc",
                     4);
        QTest::newRow("label past the end") << label << QString() << QString();
        QByteArray pointer = testing::MdnsAnswer().bytes(1);
        // A compression pointer takes two bytes; this one ends after its first.
        pointer.append('\xC0');
        QTest::newRow("pointer cut off") << pointer << QString() << QString();
    }

    void answers()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, text);
        QFETCH(QString, id);
        const std::optional<CastDevice> device = parseCastAnswer(datagram, Sender);
        // A missing device compares as empty strings, matching the rows that expect none.
        QCOMPARE(device ? device->toString() : QString(), text);
        QCOMPARE(device ? device->id : QString(), id);
    }

    // The query goes to the responder; two answers for one id, sent back, give one device.
    void discoveryCollectsAnswers()
    {
        QUdpSocket responder;
        QVERIFY(responder.bind(QHostAddress::LocalHost, 0));
        QList<QByteArray> queries;
        connect(&responder, &QUdpSocket::readyRead, &responder, [&] {
            while (responder.hasPendingDatagrams()) {
                const QNetworkDatagram d = responder.receiveDatagram();
                queries.append(d.data());
                // Each query is answered twice for id den, under different names, then once for
                // attic.
                for (const char *name : {"fn=Den TV", "fn=Den TV (renamed)"}) {
                    responder.writeDatagram(testing::MdnsAnswer().txt({"id=den", name}).bytes(),
                                            d.senderAddress(), quint16(d.senderPort()));
                }
                responder.writeDatagram(testing::MdnsAnswer().txt({"id=attic", "fn=Attic"}).bytes(),
                                        d.senderAddress(), quint16(d.senderPort()));
            }
        });
        CastDiscoveryOptions options;
        options.group = QHostAddress::LocalHost;
        options.port = responder.localPort();
        // Two rounds send two queries, each answered three times, yet the answers merge by id into
        // two devices.
        options.rounds = 2;
        options.wait = std::chrono::milliseconds(200);
        options.interfaces = [] { return QList<QNetworkInterface>(); };
        const QList<CastDevice> devices = testing::runTask(discoverCastDevices(options));
        QCOMPARE(queries.size(), 2);
        QCOMPARE(queries.first(), mdnsQuery());
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).name, u"Attic"_s); // sorted by name
        QCOMPARE(devices.at(1).name, u"Den TV (renamed)"_s); // the later answer
        // The answers have no A record, so the address comes from the datagram's sender, loopback
        // here.
        QCOMPARE(devices.at(1).address, QHostAddress(QHostAddress::LocalHost));
    }

    void scanTargets()
    {
        const QList<QHostAddress> home =
            castScanTargets({QHostAddress(u"192.168.1.20"_s), QHostAddress(u"127.0.0.1"_s),
                             QHostAddress(u"8.8.8.8"_s), QHostAddress(u"172.15.0.1"_s),
                             QHostAddress(u"fe80::1"_s)});
        QCOMPARE(home.size(), 253); // its /24 without itself; loopback and public ones add none
        QCOMPARE(home.first(), QHostAddress(u"192.168.1.1"_s));
        QVERIFY(!home.contains(QHostAddress(u"192.168.1.20"_s)));
        // Two interfaces on one network: each address once.
        QCOMPARE(castScanTargets({QHostAddress(u"192.168.1.20"_s), QHostAddress(u"192.168.1.21"_s)})
                     .size(),
                 254);

        const QList<QHostAddress> two =
            castScanTargets({QHostAddress(u"10.1.2.3"_s), QHostAddress(u"172.31.0.9"_s)});
        QCOMPARE(two.size(), 506);
        // Only loopback and public addresses leave nothing to scan.
        QVERIFY(
            castScanTargets({QHostAddress(u"8.8.8.8"_s), QHostAddress(u"127.0.0.1"_s)}).isEmpty());
    }

    // Only an address that completes a TLS handshake on the port counts.
    void scanProbesThePort()
    {
        testing::FakeCastDevice tv;
        CastScanOptions options;
        options.port = tv.device().port;
        options.batch = 2;
        options.timeout = std::chrono::milliseconds(1500);
        options.targets = [] {
            return QList<QHostAddress> {QHostAddress(u"127.0.0.3"_s),
                                        QHostAddress(QHostAddress::LocalHost),
                                        QHostAddress(u"127.0.0.4"_s)};
        };
        const QList<CastDevice> devices = testing::runTask(scanForCastDevices(options));
        QCOMPARE(devices.size(), 1);
        // A scanned device reports no name, so it is named after its address, and that address
        // also serves as its id.
        QCOMPARE(devices.first().name, u"Cast device at 127.0.0.1"_s);
        QCOMPARE(devices.first().id, u"127.0.0.1"_s);
        QCOMPARE(devices.first().port, tv.device().port);
    }
};

// Runs the tests under a QCoreApplication, whose event loop drives the UDP and TCP sockets.
QTEST_GUILESS_MAIN(TestCastDiscovery)
#include "tst_castdiscovery.moc"
