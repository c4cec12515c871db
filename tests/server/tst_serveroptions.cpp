// tessarine-server's command line: every limit reaches the relay in its own unit, and mistakes
// are told, not guessed around.

#include "server/serveroptions.h"

#include <QTest>

using namespace tessarine;

// Each slot feeds an argument list to parseServerCommandLine and checks either the options it
// returns or its refusal.
class TestServerOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void limits();
    void redis();
    // Supplies one row per bad argument list; QTest runs mistakes once for each row, pairing the
    // two by the _data suffix.
    void mistakes_data();
    void mistakes();
};

namespace {

// Parses arguments as if typed after the program name, and aborts the whole run with the refusal's
// text if parsing refuses, so callers can read the options directly.
ServerCommandLine parsed(const QStringList &arguments)
{
    // The program name is prepended because the parser is given a full argument list with it in
    // first place.
    auto result =
        parseServerCommandLine(QStringList {QStringLiteral("tessarine-server")} + arguments);
    // A refusal arrives as the pair alternative of the variant; qFatal does not return, so
    // std::get below runs only on success.
    if (const auto *message = std::get_if<std::pair<QString, bool>>(&result))
        qFatal("unexpected refusal: %s", qPrintable(message->first));
    return std::get<ServerCommandLine>(result);
}

} // namespace

void TestServerOptions::defaults()
{
    // With no arguments, every value checked here is a default.
    const ServerCommandLine c = parsed({});
    QCOMPARE(c.options.address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(c.options.port, quint16(8787));
    QVERIFY(!c.options.tls && !c.options.trustProxy);
    QVERIFY(!c.options.cluster);
    const RelayLimits &l = c.options.limits;
    QCOMPARE(l.joinerFrameBytes, 64 * 1024);
    QCOMPARE(l.hostFrameBytes, 2 * 1024 * 1024);
    QCOMPARE(l.pingIntervalMs, 20'000);
    QCOMPARE(l.idleTimeoutMs, 60'000);
    // Only a lower bound is required for the resume window, so its default can grow without
    // breaking this check.
    QVERIFY(l.resumeWindowMs >= 60'000);
    QCOMPARE(l.unsentBytes, 1024 * 1024);
}

void TestServerOptions::redis()
{
    const ServerCommandLine c =
        parsed({QStringLiteral("--redis"), QStringLiteral("redis://10.0.0.7:6380")});
    QVERIFY(c.options.cluster);
    QCOMPARE(c.options.cluster->host, QStringLiteral("10.0.0.7"));
    QCOMPARE(c.options.cluster->port, quint16(6380));
    // A name is looked up once, when the server starts.
    const ServerCommandLine named =
        parsed({QStringLiteral("--redis"), QStringLiteral("redis://localhost")});
    QVERIFY(QHostAddress(named.options.cluster->host).isLoopback());
    // With no port in the URL, 6379 is filled in.
    QCOMPARE(named.options.cluster->port, quint16(6379));
}

void TestServerOptions::limits()
{
    // Each limit gets a distinct value from 1 to 13, so a flag wired to the wrong field fails its
    // comparison.
    const ServerCommandLine c = parsed({QStringLiteral("--listen"),
                                        QStringLiteral("[::1]:9000"),
                                        QStringLiteral("--trust-proxy"),
                                        QStringLiteral("--max-joiner-frame"),
                                        QStringLiteral("1000"),
                                        QStringLiteral("--max-host-frame"),
                                        QStringLiteral("2000"),
                                        QStringLiteral("--max-joiners"),
                                        QStringLiteral("3"),
                                        QStringLiteral("--max-connections-per-ip"),
                                        QStringLiteral("4"),
                                        QStringLiteral("--max-rooms-per-ip"),
                                        QStringLiteral("5"),
                                        QStringLiteral("--max-code-misses"),
                                        QStringLiteral("6"),
                                        QStringLiteral("--max-joiner-rate"),
                                        QStringLiteral("7"),
                                        QStringLiteral("--max-host-rate"),
                                        QStringLiteral("8"),
                                        QStringLiteral("--max-early-frames"),
                                        QStringLiteral("9"),
                                        QStringLiteral("--ping-interval"),
                                        QStringLiteral("10"),
                                        QStringLiteral("--idle-timeout"),
                                        QStringLiteral("11"),
                                        QStringLiteral("--resume-window"),
                                        QStringLiteral("12"),
                                        QStringLiteral("--max-unsent"),
                                        QStringLiteral("13")});
    // An IPv6 address in --listen is written in brackets, so its colons are not read as the port
    // separator.
    QCOMPARE(c.options.address, QHostAddress(QStringLiteral("::1")));
    QCOMPARE(c.options.port, quint16(9000));
    QVERIFY(c.options.trustProxy);
    const RelayLimits &l = c.options.limits;
    QCOMPARE(l.joinerFrameBytes, 1000);
    QCOMPARE(l.hostFrameBytes, 2000);
    QCOMPARE(l.joinersPerRoom, 3);
    QCOMPARE(l.connectionsPerIp, 4);
    QCOMPARE(l.roomsPerIp, 5);
    QCOMPARE(l.codeMisses, 6);
    QCOMPARE(l.joinerFramesPerSecond, 7);
    QCOMPARE(l.hostFramesPerSecond, 8);
    QCOMPARE(l.earlyFrames, 9);
    // Seconds on the command line, milliseconds inside.
    QCOMPARE(l.pingIntervalMs, 10'000);
    QCOMPARE(l.idleTimeoutMs, 11'000);
    QCOMPARE(l.resumeWindowMs, 12'000);
    // --max-unsent stays in bytes: 13 on the command line is 13 here.
    QCOMPARE(l.unsentBytes, 13);
}

// Each row is an argument list that parsing must refuse rather than fall back to a default.
void TestServerOptions::mistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no port") << QStringList {QStringLiteral("--listen"),
                                             QStringLiteral("127.0.0.1")};
    // 70000 exceeds 65535, the largest value a quint16 port can hold.
    QTest::newRow("port too big") << QStringList {QStringLiteral("--listen"),
                                                  QStringLiteral("127.0.0.1:70000")};
    // Unlike the host in a --redis URL, a name is refused for --listen.
    QTest::newRow("not an address")
        << QStringList {QStringLiteral("--listen"), QStringLiteral("example:80")};
    QTest::newRow("negative") << QStringList {QStringLiteral("--max-joiners"),
                                              QStringLiteral("-1")};
    QTest::newRow("not a number") << QStringList {QStringLiteral("--idle-timeout"),
                                                  QStringLiteral("soon")};
    // A certificate alone is refused; TLS needs its key as well.
    QTest::newRow("cert without key")
        << QStringList {QStringLiteral("--tls-cert"), QStringLiteral("cert.pem")};
    QTest::newRow("unknown option") << QStringList {QStringLiteral("--max-everything")};
    QTest::newRow("stray argument") << QStringList {QStringLiteral("8787")};
    QTest::newRow("redis without scheme")
        << QStringList {QStringLiteral("--redis"), QStringLiteral("127.0.0.1:6379")};
    // The .invalid top-level domain never resolves, so the lookup at parse time fails.
    QTest::newRow("redis host that does not exist")
        << QStringList {QStringLiteral("--redis"), QStringLiteral("redis://no-such-host.invalid")};
    QTest::newRow("redis with a password")
        << QStringList {QStringLiteral("--redis"), QStringLiteral("redis://u:p@127.0.0.1:6379")};
}

// Every refusal must have its flag set and carry a message with visible text, so the user is told
// what went wrong.
void TestServerOptions::mistakes()
{
    QFETCH(QStringList, arguments);
    const auto result =
        parseServerCommandLine(QStringList {QStringLiteral("tessarine-server")} + arguments);
    const auto *message = std::get_if<std::pair<QString, bool>>(&result);
    QVERIFY(message);
    QVERIFY(message->second);
    // trimmed() makes a message of whitespace alone count as empty.
    QVERIFY(!message->first.trimmed().isEmpty());
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestServerOptions)
#include "tst_serveroptions.moc"
