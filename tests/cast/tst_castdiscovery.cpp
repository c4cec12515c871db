// Finding cast devices: the mDNS query's bytes, reading answers (compressed names, TXT keys,
// SRV ports, broken datagrams), discovery against a responder on loopback, and the port scan's
// address list and probes. Nothing here is multicast: discovery is pointed at 127.0.0.1.

#include "core/cast/castdevice.h"
#include "support/fakecastdevice.h"
#include "support/runtask.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

// DNS answers built record by record.
class Answer
{
public:
    explicit Answer(int questions = 0) : m_questions(questions) { }

    static QByteArray name(const QString &dotted)
    {
        QByteArray out;
        for (const QString &label : dotted.split(u'.', Qt::SkipEmptyParts)) {
            const QByteArray bytes = label.toUtf8();
            out.append(char(bytes.size()));
            out.append(bytes);
        }
        out.append('\0');
        return out;
    }

    Answer &record(const QByteArray &owner, quint16 type, const QByteArray &data)
    {
        m_records.append(owner);
        append16(m_records, type);
        append16(m_records, 1);
        m_records.append(QByteArray(4, '\0'));
        append16(m_records, quint16(data.size()));
        m_records.append(data);
        ++m_count;
        return *this;
    }

    Answer &ptr(const QString &instance, const QString &owner = u"_googlecast._tcp.local"_s)
    {
        return record(name(owner), 12, name(instance));
    }

    Answer &txt(const QList<QByteArray> &strings)
    {
        QByteArray data;
        for (const QByteArray &s : strings) {
            data.append(char(s.size()));
            data.append(s);
        }
        return record(name(u"x.local"_s), 16, data);
    }

    Answer &srv(quint16 port, const QString &target)
    {
        QByteArray data(4, '\0');
        append16(data, port);
        data.append(name(target));
        return record(name(u"x.local"_s), 33, data);
    }

    Answer &a(const char *address)
    {
        const quint32 ip = QHostAddress(QString::fromLatin1(address)).toIPv4Address();
        QByteArray data;
        append16(data, quint16(ip >> 16));
        append16(data, quint16(ip));
        return record(name(u"x.local"_s), 1, data);
    }

    [[nodiscard]] QByteArray bytes(int claimedRecords = -1) const
    {
        QByteArray out(12, '\0');
        out[2] = char(0x84);
        out[5] = char(m_questions);
        out[7] = char(claimedRecords >= 0 ? claimedRecords : m_count);
        for (int i = 0; i < m_questions; ++i)
            out.append(name(u"_googlecast._tcp.local"_s) + QByteArray("\x00\x0C\x00\x01", 4));
        return out + m_records;
    }

private:
    static void append16(QByteArray &out, quint16 v)
    {
        out.append(char(v >> 8));
        out.append(char(v & 0xFF));
    }

    int m_questions;
    int m_count = 0;
    QByteArray m_records;
};

const QHostAddress Sender(u"192.168.1.40"_s);

} // namespace

class TestCastDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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

        QTest::newRow("txt, srv and a")
            << Answer(1)
                   .ptr(u"Chromecast-abc._googlecast._tcp.local"_s)
                   .txt({"id=abc123", "fn=Living Room", "md=Chromecast Ultra"})
                   .srv(8010, u"abc.local"_s)
                   .a("192.168.1.50")
                   .bytes()
            << u"Living Room (Chromecast Ultra) 192.168.1.50:8010"_s << u"abc123"_s;
        QTest::newRow("ptr only: named by its first label, known by the instance")
            << Answer().ptr(u"Kitchen._googlecast._tcp.local"_s).bytes()
            << u"Kitchen () 192.168.1.40:8009"_s << u"Kitchen._googlecast._tcp.local"_s;
        QTest::newRow("another service without fn")
            << Answer().ptr(u"Printer._ipp._tcp.local"_s, u"_ipp._tcp.local"_s).bytes()
            << QString() << QString();
        QTest::newRow("fn without ptr; skipped strings; later values win")
            << Answer()
                   .txt({"=x", "novalue", "fn=Den", "md=Old"})
                   .txt({"md=New"})
                   .bytes()
            << u"Den (New) 192.168.1.40:8009"_s << u"192.168.1.40"_s;
        QTest::newRow("srv target is the id when nothing better")
            << Answer().txt({"fn=Hall"}).srv(8009, u"hall.local"_s).bytes()
            << u"Hall () 192.168.1.40:8009"_s << u"hall.local"_s;
        QTest::newRow("name cleaned to nothing") << Answer().txt({"fn=\x01\x02 "}).bytes()
                                                 << u"Chromecast () 192.168.1.40:8009"_s
                                                 << u"192.168.1.40"_s;

        // A pointer to itself: 64 steps, then "bad name".
        QByteArray loop = Answer().bytes(1);
        loop.append("\xC0\x0C", 2);
        QTest::newRow("self pointer") << loop << QString() << QString();
        QTest::newRow("short") << QByteArray(11, '\0') << QString() << QString();
        QByteArray many = Answer().txt({"fn=X"}).bytes(65);
        QTest::newRow("over 64 records") << many << QString() << QString();
        QByteArray cut = Answer().txt({"fn=Cut"}).bytes();
        cut.chop(2);
        QTest::newRow("record past the end") << cut << QString() << QString();
        QByteArray label = Answer().bytes(1);
        label.append("\x20" "abc", 4);
        QTest::newRow("label past the end") << label << QString() << QString();
        QByteArray pointer = Answer().bytes(1);
        pointer.append('\xC0');
        QTest::newRow("pointer cut off") << pointer << QString() << QString();
    }

    void answers()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, text);
        QFETCH(QString, id);
        const std::optional<CastDevice> device = parseCastAnswer(datagram, Sender);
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
                for (const char *name : {"fn=Den TV", "fn=Den TV (renamed)"}) {
                    responder.writeDatagram(Answer().txt({"id=den", name}).bytes(),
                                            d.senderAddress(), quint16(d.senderPort()));
                }
                responder.writeDatagram(Answer().txt({"id=attic", "fn=Attic"}).bytes(),
                                        d.senderAddress(), quint16(d.senderPort()));
            }
        });
        CastDiscoveryOptions options;
        options.group = QHostAddress::LocalHost;
        options.port = responder.localPort();
        options.rounds = 2;
        options.wait = std::chrono::milliseconds(200);
        options.interfaces = [] { return QList<QNetworkInterface>(); };
        const QList<CastDevice> devices = testing::runTask(discoverCastDevices(options));
        QCOMPARE(queries.size(), 2);
        QCOMPARE(queries.first(), mdnsQuery());
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).name, u"Attic"_s); // sorted by name
        QCOMPARE(devices.at(1).name, u"Den TV (renamed)"_s); // the later answer
        QCOMPARE(devices.at(1).address, QHostAddress(QHostAddress::LocalHost));
    }

    void scanTargets()
    {
        const QList<QHostAddress> home = castScanTargets(
            {QHostAddress(u"192.168.1.20"_s), QHostAddress(u"127.0.0.1"_s),
             QHostAddress(u"8.8.8.8"_s), QHostAddress(u"172.15.0.1"_s), QHostAddress(u"fe80::1"_s)});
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
        QVERIFY(castScanTargets({QHostAddress(u"8.8.8.8"_s), QHostAddress(u"127.0.0.1"_s)})
                    .isEmpty());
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
        QCOMPARE(devices.first().name, u"Cast device at 127.0.0.1"_s);
        QCOMPARE(devices.first().id, u"127.0.0.1"_s);
        QCOMPARE(devices.first().port, tv.device().port);
    }
};

QTEST_GUILESS_MAIN(TestCastDiscovery)
#include "tst_castdiscovery.moc"
