// Finding and casting to a device over a real network: two private network namespaces joined by
// a veth pair, the device (castdevicehelper) in one, and this program, run again inside the
// other, searching with the defaults a user's copy has: the multicast mDNS query on every
// interface, then the port scan of its /24. Nothing leaves the namespaces made here; without
// the rights to make them (root and iproute2) the test is skipped.

#include "core/cast/caster.h"
#include "core/common/errors.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

const QString DeviceAddress = u"10.79.0.2"_s;
const QString SearchAddress = u"10.79.0.1"_s;

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Inside the searching namespace: one search with the user's defaults, every target on a line,
// then a cast to the first one.
QCoro::Task<int> searchAndCast()
{
    Caster::Options options;
    options.appId = u"5E55A21E"_s;
    Caster caster(options);
    try {
        auto searching = caster.search();
        co_await searching;
        for (const CastTarget &t : caster.targets())
            say(u"target %1|%2|%3"_s.arg(t.id, t.name, t.detail));
        if (caster.targets().isEmpty())
            co_return 0;
        auto connecting = caster.connectTo(caster.targets().first().id);
        co_await connecting;
        caster.send(
            {{"t", "watch"}, {"code", "ABC234"}, {"relay", "ws://10.79.0.1:1"}, {"view", "party"}});
        say(u"cast"_s);
        // Long enough for the message to leave before the connection closes.
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        caster.disconnect();
    } catch (const PlainError &e) {
        say(u"error "_s + e.message());
    }
    co_return 0;
}

int inside(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int status = 1;
    QCoro::connect(searchAndCast(), &app, [&status](int s) {
        status = s;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}

} // namespace

class TestCastMulticast : public QObject
{
    Q_OBJECT

    QString m_a;
    QString m_b;
    QProcess m_device;
    QByteArray m_deviceOut;
    bool m_made = false;

    static bool run(const QStringList &args)
    {
        QProcess p;
        p.start(u"ip"_s, args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    }

    bool inA(const QStringList &args)
    {
        return run(QStringList {u"netns"_s, u"exec"_s, m_a} + args);
    }
    bool inB(const QStringList &args)
    {
        return run(QStringList {u"netns"_s, u"exec"_s, m_b} + args);
    }

    /// This program again, searching from inside the first namespace.
    QStringList search()
    {
        QProcess p;
        p.start(
            u"ip"_s,
            {u"netns"_s, u"exec"_s, m_a, QCoreApplication::applicationFilePath(), u"--inside"_s});
        if (!p.waitForFinished(60000))
            return {u"timeout"_s};
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        lines.removeAll(QString());
        return lines;
    }

    bool deviceSaid(const QByteArray &line)
    {
        return QTest::qWaitFor(
            [&] {
                m_deviceOut += m_device.readAllStandardOutput();
                return m_deviceOut.contains(line);
            },
            10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("making network namespaces needs root");
        // Namespaces left by a run that was killed go first.
        QProcess list;
        list.start(u"ip"_s, {u"netns"_s, u"list"_s});
        if (list.waitForFinished(10000)) {
            static const QRegularExpression stale(u"^(tcm(\\d+)[ab])\\b"_s);
            for (const QString &line :
                 QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
                const auto match = stale.match(line);
                if (match.hasMatch() && ::kill(pid_t(match.captured(2).toLongLong()), 0) != 0)
                    run({u"netns"_s, u"del"_s, match.captured(1)});
            }
        }
        const QString suffix = QString::number(QCoreApplication::applicationPid());
        m_a = u"tcm"_s + suffix + u"a"_s;
        m_b = u"tcm"_s + suffix + u"b"_s;
        if (!run({u"netns"_s, u"add"_s, m_a}))
            QSKIP("cannot make network namespaces here (needs iproute2 and the right to)");
        m_made = true;
        QVERIFY(run({u"netns"_s, u"add"_s, m_b}));
        const QString va = u"vca"_s + suffix;
        const QString vb = u"vcb"_s + suffix;
        QVERIFY(run({u"link"_s, u"add"_s, va, u"netns"_s, m_a, u"type"_s, u"veth"_s, u"peer"_s,
                     u"name"_s, vb, u"netns"_s, m_b}));
        QVERIFY(inA({u"ip"_s, u"addr"_s, u"add"_s, SearchAddress + u"/24"_s, u"dev"_s, va}));
        QVERIFY(inB({u"ip"_s, u"addr"_s, u"add"_s, DeviceAddress + u"/24"_s, u"dev"_s, vb}));
        for (const auto &[in, dev] :
             {std::pair {&TestCastMulticast::inA, va}, std::pair {&TestCastMulticast::inB, vb}}) {
            QVERIFY((this->*in)({u"ip"_s, u"link"_s, u"set"_s, dev, u"up"_s}));
            QVERIFY((this->*in)({u"ip"_s, u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
        }
        m_device.start(u"ip"_s,
                       {u"netns"_s, u"exec"_s, m_b, QStringLiteral(TESSARINE_CAST_DEVICE_HELPER),
                        DeviceAddress});
        QVERIFY(deviceSaid("ready"));
    }

    void cleanupTestCase()
    {
        if (m_device.state() != QProcess::NotRunning) {
            m_device.kill();
            m_device.waitForFinished(5000);
        }
        if (m_made) {
            run({u"netns"_s, u"del"_s, m_a});
            run({u"netns"_s, u"del"_s, m_b});
        }
    }

    // The multicast query reaches the device's namespace and its answer names it; casting to it
    // launches the application and sends the game.
    void foundByMulticastAndCastTo()
    {
        const QStringList lines = search();
        QCOMPARE(lines.value(0), u"target hall1|Hall TV|Stick"_s);
        QCOMPARE(lines.value(1), u"cast"_s);
        QVERIFY(deviceSaid("query"));
        QVERIFY(deviceSaid("launch"));
        QVERIFY(deviceSaid(R"(app {"t":"watch","code":"ABC234")"));
    }

    // With the responder silent, the scan of the searching address's /24 finds the cast port.
    void foundByTheScanWhenMdnsIsSilent()
    {
        m_device.write("mdns off\n");
        QVERIFY(deviceSaid("mdns off"));
        const QStringList lines = search();
        QCOMPARE(lines.value(0), u"target %1|Cast device at %1|%1"_s.arg(DeviceAddress));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--inside") == 0)
        return inside(argc, argv);
    QCoreApplication app(argc, argv);
    TestCastMulticast test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_castmulticast.moc"
