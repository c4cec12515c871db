// The CastV2 channel against a fake device on loopback: the message encoding, launching, the
// heartbeat both ways, the application's messages, the ways a launch fails, and the ways the
// connection ends.

#include "core/cast/castchannel.h"
#include "core/common/errors.h"
#include "support/fakecastdevice.h"
#include "support/runtask.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tessarine;
using namespace Qt::StringLiterals;
using testing::FakeCastDevice;
using Json = nlohmann::ordered_json;

namespace {

// Quick pings; silence ends a connection only after seconds, so a slow machine never does.
const CastTimings Quick {std::chrono::milliseconds(3000), std::chrono::milliseconds(400),
                         std::chrono::milliseconds(60), 50};

// Blocks on CastConnection::open through runTask and returns the open connection. A failed open
// comes out as a thrown exception, which failureOf relies on.
std::unique_ptr<CastConnection> openTo(FakeCastDevice &tv, CastTimings timings = Quick)
{
    return testing::runTask(
        CastConnection::open(tv.device(), QString::fromLatin1(FakeCastDevice::AppId), timings));
}

// Gives the UserMessage text of a failed open, or an empty string when the open succeeds, so a row
// expecting a message fails if the launch goes through. The connection opened in that case is
// dropped at once.
QString failureOf(FakeCastDevice &tv)
{
    try {
        (void)openTo(tv);
    } catch (const UserMessage &e) {
        return e.message();
    }
    return QString();
}

// Builds one length-delimited field as a tag byte, a single length byte, then the value. The one
// length byte only suits the short values the rows here use.
QByteArray field(char tag, const QByteArray &value)
{
    return QByteArray(1, tag) + char(value.size()) + value;
}

} // namespace

class TestCastChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodingRoundTrip()
    {
        // Encodes a heartbeat PING and decodes it again, checking the leading bytes and that
        // source, namespace and payload survive the round trip.
        const QByteArray bytes = encodeCastMessage(u"sender-1"_s, u"receiver-0"_s,
                                                   castns::Heartbeat, u"{\"type\":\"PING\"}"_s);
        QCOMPARE(bytes.left(2).toHex(), QByteArray("0800"));
        QVERIFY(bytes.contains(QByteArray("\x28\x00", 2)));
        const std::optional<CastMessage> m = decodeCastMessage(bytes);
        QVERIFY(m);
        QCOMPARE(m->source, u"sender-1"_s);
        QCOMPARE(m->nameSpace, castns::Heartbeat);
        QCOMPARE(m->payload, u"{\"type\":\"PING\"}"_s);

        // A long payload takes a two-byte length.
        const QString big(300, u'x');
        // 300 is over 127, the largest length a single varint byte carries.
        QCOMPARE(decodeCastMessage(encodeCastMessage(u"a"_s, u"b"_s, u"c"_s, big))->payload, big);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        // A readable message of source, namespace and payload fields, which the rows below
        // reorder, prefix or extend.
        const QByteArray base = field('\x12', "src") + field('\x22', "ns") + field('\x32', "{}");
        QTest::newRow("fields in any order")
            << field('\x32', "{}") + field('\x22', "ns") + field('\x12', "src") << true;
        QTest::newRow("unknown binary field first") << field('\x3A', "\x01\x02") + base << true;
        QTest::newRow("varint fields skipped") << QByteArray("\x08\x96\x01", 3) + base << true;
        // Without the payload field the message is rejected, even though source and namespace are
        // present.
        QTest::newRow("no payload") << field('\x12', "src") + field('\x22', "ns") << false;
        QTest::newRow("wire type 5") << base + QByteArray("\x3D\0\0\0\0", 5) << false;
        // Tag 0x32 claims nine bytes but only two follow, so the decoder has to check each length
        // against what remains.
        QTest::newRow("length past the end") << base + QByteArray("\x32\x09{}", 4) << false;
        // Nine continuation bytes and a final one make a ten-byte varint, which the decoder is
        // expected to refuse.
        QTest::newRow("varint of ten bytes")
            << QByteArray("\x08") + QByteArray(9, '\xFF') + QByteArray("\x01") + base << false;
        // The continuation bit promises another byte, but the input ends there.
        QTest::newRow("varint cut off") << base + QByteArray("\x08\xFF", 2) << false;
    }

    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        // Only whether a message comes out is checked here; encodingRoundTrip covers what a
        // decoded message holds.
        QCOMPARE(decodeCastMessage(bytes).has_value(), readable);
    }

    // Connect, launch, connect to the application, then its messages go to its transport.
    void launchAndSend()
    {
        FakeCastDevice tv;
        CastTimings calm = Quick;
        // With the heartbeat pushed to 30 seconds no PING joins the setup, so received holds
        // exactly CONNECT, LAUNCH and the transport CONNECT, in that order.
        calm.heartbeat = std::chrono::seconds(30);
        std::unique_ptr<CastConnection> c = openTo(tv, calm);
        QCOMPARE(c->transportId(),
                 std::optional<QString>(QString::fromLatin1(FakeCastDevice::Transport)));
        QTRY_COMPARE(tv.received.size(), 3);
        const auto &first = tv.received.at(0);
        QCOMPARE(first.nameSpace, castns::Connection);
        QCOMPARE(first.destination, u"receiver-0"_s);
        QCOMPARE(first.payload, Json({{"type", "CONNECT"}}));
        QVERIFY(first.source.startsWith(u"sender-"_s));
        // The LAUNCH carries requestId 1, so the STOP that closeStopsTheApplication expects after
        // it carries 2.
        QCOMPARE(tv.received.at(1).payload,
                 Json({{"type", "LAUNCH"}, {"appId", FakeCastDevice::AppId}, {"requestId", 1}}));
        QCOMPARE(tv.received.at(2).destination, QString::fromLatin1(FakeCastDevice::Transport));
        QCOMPARE(tv.received.at(2).payload, Json({{"type", "CONNECT"}}));
        // Every message, including the one to the application's transport, must share one sender
        // id.
        for (const auto &r : std::as_const(tv.received))
            QCOMPARE(r.source, first.source);

        c->send({{"t", "watch"}, {"code", "K7PM2X"}, {"view", "party"}});
        QTRY_COMPARE(tv.appMessages().size(), 1);
        QCOMPARE(tv.appMessages().first(),
                 Json({{"t", "watch"}, {"code", "K7PM2X"}, {"view", "party"}}));
        // Application messages go to the transport id the launch returned, not to receiver-0.
        QCOMPARE(tv.on(castns::App).first().destination,
                 QString::fromLatin1(FakeCastDevice::Transport));
    }

    // The sender pings the platform every interval.
    void heartbeat()
    {
        FakeCastDevice tv;
        std::unique_ptr<CastConnection> c = openTo(tv);
        // Waiting for two pings rather than one shows the sender repeats them on its interval.
        QTRY_VERIFY(tv.on(castns::Heartbeat).size() >= 2);
        QCOMPARE(tv.on(castns::Heartbeat).first().destination, u"receiver-0"_s);
        QCOMPARE(tv.on(castns::Heartbeat).first().payload, Json({{"type", "PING"}}));
    }

    // Two frames in one read, then one split over two; the device's pings are answered to
    // their own source. (No heartbeat of ours runs meanwhile, so nothing else is on the wire.)
    void framesSplitAndJoined()
    {
        FakeCastDevice tv;
        CastTimings calm = Quick;
        calm.heartbeat = std::chrono::seconds(30);
        std::unique_ptr<CastConnection> c = openTo(tv, calm);
        // The ping's source is not receiver-0, so a PONG sent anywhere but back to that source
        // would be caught.
        const QByteArray ping = encodeCastMessage(u"Tr@nsport-9"_s, u"*"_s, castns::Heartbeat,
                                                  u"{\"type\":\"PING\"}"_s);
        // Each frame is a four-byte big-endian length followed by the message.
        QByteArray frame(4, '\0');
        qToBigEndian(quint32(ping.size()), frame.data());
        frame += ping;
        // Both frames arrive in one write, so the reader has to loop over its buffer instead of
        // taking one frame per read.
        tv.writeRaw(frame + frame);
        // Counts PONGs, but returns -1 if any went elsewhere, so the QTRY comparison can never
        // pass in that case.
        const auto pongs = [&tv] {
            int n = 0;
            for (const auto &r : tv.on(castns::Heartbeat)) {
                if (r.payload == Json({{"type", "PONG"}})) {
                    if (r.destination != u"Tr@nsport-9"_s)
                        return -1;
                    ++n;
                }
            }
            return n;
        };
        QTRY_COMPARE(pongs(), 2);
        // Seven bytes are the whole length prefix plus three message bytes. The pause lets this
        // partial frame be read first, and the count reaching 3 shows it was held until the rest
        // came rather than dropped.
        tv.writeRaw(frame.left(7));
        QTest::qWait(50);
        tv.writeRaw(frame.mid(7));
        QTRY_COMPARE(pongs(), 3);
        QVERIFY(!c->isClosed());
    }

    // A device that stops answering the pings (its power went) ends the connection once.
    void silentDeviceEndsTheConnection()
    {
        FakeCastDevice tv;
        CastTimings watchful = Quick;
        // Pings every 100 ms with silentBeats at 10, so the silence has to end the connection
        // within QTRY's default five-second wait.
        watchful.heartbeat = std::chrono::milliseconds(100);
        watchful.silentBeats = 10;
        std::unique_ptr<CastConnection> c = openTo(tv, watchful);
        QSignalSpy ended(c.get(), &CastConnection::ended);
        QTest::qWait(300); // answered pings keep it open
        QCOMPARE(ended.size(), 0);
        // From here the fake stops answering pings; exactly one ended signal is expected even
        // though many beats go unanswered.
        tv.mute = true;
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(c->isClosed());
    }

    void launchFailures_data()
    {
        QTest::addColumn<int>("launch");
        QTest::addColumn<QString>("message");
        // A missing app and a failing launch get the same message, naming the fake's device and
        // pointing at console registration.
        const QString notRegistered =
            u"Den TV could not start Tessarine. While it is in testing, it only runs on "
            u"Chromecasts registered in the Google Cast console."_s;
        QTest::newRow("not found") << int(FakeCastDevice::Launch::notFound) << notRegistered;
        QTest::newRow("launch error") << int(FakeCastDevice::Launch::launchError) << notRegistered;
        QTest::newRow("another app")
            << int(FakeCastDevice::Launch::other) << u"Den TV did not start Tessarine."_s;
        QTest::newRow("no answer")
            << int(FakeCastDevice::Launch::silent) << u"Den TV did not answer."_s;
    }

    // A failed launch is told and leaves the device's application alone (no STOP).
    void launchFailures()
    {
        QFETCH(int, launch);
        QFETCH(QString, message);
        FakeCastDevice tv;
        // The row stores the launch behaviour as an int, converted back to the fake's enum here.
        tv.launch = FakeCastDevice::Launch(launch);
        QCOMPARE(failureOf(tv), message);
        // The short wait lets a late STOP reach the fake before the check.
        QTest::qWait(50);
        for (const auto &r : std::as_const(tv.received))
            QVERIFY(r.payload.value("type", "") != "STOP");
    }

    void unreachable()
    {
        // Listening on an ephemeral port and then closing it yields a port that nothing listens
        // on, so the connect is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // The device's name is what the refusal message shows to the user.
        CastDevice device {.id = u"x"_s,
                           .name = u"Attic"_s,
                           .address = QHostAddress(QHostAddress::LocalHost),
                           .port = port};
        try {
            (void)testing::runTask(CastConnection::open(device, u"5E55A21E"_s, Quick));
            QFAIL("opened a closed port");
        } catch (const UserMessage &e) {
            QCOMPARE(e.message(),
                     u"Could not reach Attic. Make sure it is on and on the same network."_s);
        }
    }

    // The application vanishing from the status ends the connection once; the stream's end
    // afterwards does not count again, and closing then sends nothing.
    void tvTurnedOff()
    {
        FakeCastDevice tv;
        std::unique_ptr<CastConnection> c = openTo(tv);
        QSignalSpy ended(c.get(), &CastConnection::ended);
        tv.turnOff();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(c->isClosed());
        // before is taken after the end was reported, so anything close or send put on the wire
        // afterwards would raise the count.
        const qsizetype before = tv.received.size();
        // The stream ending after the connection has already ended must not emit ended a second
        // time.
        tv.drop();
        c->close();
        c->send({{"t", "view"}, {"view", "mirror"}});
        QTest::qWait(100);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(tv.received.size(), before);
    }

    void streamLostOrOversized_data()
    {
        QTest::addColumn<bool>("oversized");
        QTest::newRow("dropped") << false;
        QTest::newRow("frame over 1 MiB") << true;
    }

    void streamLostOrOversized()
    {
        QFETCH(bool, oversized);
        FakeCastDevice tv;
        std::unique_ptr<CastConnection> c = openTo(tv);
        QSignalSpy ended(c.get(), &CastConnection::ended);
        // The prefix reads big-endian as 1,048,577, one byte over 1 MiB, so the connection ends on
        // the length alone without waiting for a body.
        if (oversized)
            tv.writeRaw(QByteArray("\x00\x10\x00\x01", 4));
        else
            tv.drop();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(c->isClosed());
    }

    // Messages that cannot be read are dropped; the connection stays.
    void unreadableMessagesAreDropped()
    {
        FakeCastDevice tv;
        std::unique_ptr<CastConnection> c = openTo(tv);
        QSignalSpy ended(c.get(), &CastConnection::ended);
        // A frame with wire type 5, which decoding rejects, then a heartbeat whose payload is a
        // JSON array instead of an object.
        tv.writeFrame(QByteArray("\x3D\0\0\0\0", 5));
        tv.send(u"receiver-0"_s, castns::Heartbeat, Json::array({1, 2}));
        // A well-formed ping after them must still get its PONG, showing the bad messages were
        // skipped without losing the stream.
        tv.ping(u"receiver-0"_s);
        QTRY_VERIFY(!tv.on(castns::Heartbeat).isEmpty()
                    && std::any_of(tv.received.cbegin(), tv.received.cend(), [](const auto &r) {
                           return r.payload == Json({{"type", "PONG"}});
                       }));
        QCOMPARE(ended.size(), 0);
        QVERIFY(!c->isClosed());
    }

    // Closing stops the application on the TV and closes its virtual connection.
    void closeStopsTheApplication()
    {
        FakeCastDevice tv;
        std::unique_ptr<CastConnection> c = openTo(tv);
        QSignalSpy ended(c.get(), &CastConnection::ended);
        // running() is true once the open succeeded, so the application is up before close is
        // called.
        QVERIFY(tv.running());
        c->close();
        QTRY_VERIFY(!tv.running());
        const auto stops = tv.on(castns::Receiver);
        // The STOP names the fake's session and carries requestId 2, the one after LAUNCH's 1.
        QCOMPARE(
            stops.last().payload,
            Json({{"type", "STOP"}, {"sessionId", FakeCastDevice::Session}, {"requestId", 2}}));
        // The CLOSE to the transport can arrive after the STOP, so this condition is retried until
        // it holds.
        QTRY_VERIFY(!tv.on(castns::Connection).isEmpty()
                    && tv.on(castns::Connection).last().payload == Json({{"type", "CLOSE"}}));
        QCOMPARE(tv.on(castns::Connection).last().destination,
                 QString::fromLatin1(FakeCastDevice::Transport));
        // Closing by request is not an end: ended stays unsignalled even after a short wait.
        QTest::qWait(50);
        QCOMPARE(ended.size(), 0);
    }
};

// Runs the tests under a QCoreApplication, which gives the sockets an event loop without a GUI.
QTEST_GUILESS_MAIN(TestCastChannel)
#include "tst_castchannel.moc"
