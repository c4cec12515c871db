// Load on the relay: real WebSocket clients on loopback against a tessarine-server process.
// Rooms of one host and N joiners; every joiner types edits at a steady rate, the host sends each
// one back to the whole room with one "all" frame, as the app does. Reports edits delivered per
// second, the time from a joiner's frame to the last joiner receiving it (median, p99), the
// server's CPU and its memory per idle connection.
//
//   bench_relay [--rooms 100] [--joiners 7] [--rate 2] [--seconds 45] [--threads 1]
//               [--server PATH | --url ws://127.0.0.1:PORT [--pid PID]]
//
// The default fits a 2-core machine in about a minute; the full target is --rooms 1000 --seconds
// 60 (give it more client threads on a larger machine: the clients cost more than the server).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Settings
{
    int rooms = 100;
    int joiners = 7;
    double rate = 2;
    int seconds = 45;
    int threads = 1;
    QString server;
};

std::atomic<bool> g_typing {false};
std::atomic<int> g_readyRooms {0};
std::atomic<int> g_failed {0};

/// The rooms of one client thread.
class Worker : public QObject
{
public:
    Worker(const QUrl &relay, int rooms, const Settings &settings)
        : m_relay(relay), m_roomCount(rooms), m_settings(settings)
    { }

    void start()
    {
        // Rooms open one at a time a few milliseconds apart, so the accept queue never overflows.
        auto *opener = new QTimer(this);
        opener->setInterval(4);
        connect(opener, &QTimer::timeout, this, [this, opener] {
            if (int(m_rooms.size()) == m_roomCount) {
                opener->stop();
                return;
            }
            openRoom();
        });
        opener->start();
    }

    std::vector<double> latenciesMs;
    quint64 sent = 0;
    quint64 completed = 0;

private:
    struct Room
    {
        QWebSocket *host = nullptr;
        std::vector<QWebSocket *> joiners;
        int opened = 0;
        int next = 0;
        bool ready = false;
    };
    struct Edit
    {
        qint64 sentNs = 0;
        int remaining = 0;
    };

    void openRoom()
    {
        const int index = int(m_rooms.size());
        m_rooms.push_back(std::make_unique<Room>());
        Room *room = m_rooms.back().get();
        room->host = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(room->host, &QWebSocket::textMessageReceived, this,
                [this, room](const QString &text) { onHost(room, text); });
        connect(room->host, &QWebSocket::disconnected, this, [] { ++g_failed; });
        QUrl url = m_relay;
        url.setPath(QStringLiteral("/host"));
        url.setQuery(QStringLiteral("v=2"));
        room->host->open(url);
        Q_UNUSED(index);
    }

    void onHost(Room *room, const QString &text)
    {
        const auto frame = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (!frame.is_object())
            return;
        const std::string t = frame.value("t", "");
        if (t == "room") {
            QUrl url = m_relay;
            url.setPath(QStringLiteral("/join/") + QString::fromStdString(frame["code"]));
            for (int j = 0; j < m_settings.joiners; ++j) {
                auto *joiner = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
                connect(joiner, &QWebSocket::textMessageReceived, this,
                        [this](const QString &data) { onDelivery(data); });
                connect(joiner, &QWebSocket::disconnected, this, [] { ++g_failed; });
                room->joiners.push_back(joiner);
                joiner->open(url);
            }
        } else if (t == "open") {
            room->host->sendTextMessage(QString::fromStdString(
                nlohmann::json {{"t", "admit"}, {"cid", frame["cid"]}}.dump()));
            if (++room->opened == m_settings.joiners)
                startTyping(room);
        } else if (t == "from") {
            // The host applies a player's edit and sends it to everyone, the player included.
            room->host->sendTextMessage(QString::fromStdString(
                nlohmann::json {{"t", "all"}, {"data", frame["data"]}}.dump()));
        }
    }

    void startTyping(Room *room)
    {
        ++g_readyRooms;
        auto *timer = new QTimer(this);
        timer->setInterval(int(1000.0 / (m_settings.rate * m_settings.joiners)));
        connect(timer, &QTimer::timeout, this, [this, room] {
            if (!g_typing.load(std::memory_order_relaxed))
                return;
            QWebSocket *joiner = room->joiners[size_t(room->next++ % m_settings.joiners)];
            const quint64 id = ++m_nextEdit;
            const qint64 t = nowNs();
            m_edits.emplace(id, Edit {t, m_settings.joiners});
            ++sent;
            joiner->sendTextMessage(QStringLiteral("e %1").arg(id));
        });
        timer->start();
    }

    void onDelivery(const QString &data)
    {
        if (!data.startsWith(u"e "))
            return;
        const auto it = m_edits.find(data.mid(2).toULongLong());
        if (it == m_edits.end())
            return;
        if (--it->second.remaining == 0) {
            latenciesMs.push_back(double(nowNs() - it->second.sentNs) / 1e6);
            ++completed;
            m_edits.erase(it);
        }
    }

    QUrl m_relay;
    int m_roomCount;
    Settings m_settings;
    std::vector<std::unique_ptr<Room>> m_rooms;
    std::unordered_map<quint64, Edit> m_edits;
    quint64 m_nextEdit = 0;
};

/// Waits on the event loop until `done` or the deadline; false on the deadline.
template<typename F>
bool waitFor(F done, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct ProcessSample
{
    double cpuSeconds = 0;
    qint64 rssBytes = 0;
};

ProcessSample sample(qint64 pid)
{
    ProcessSample s;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // utime and stime are the 14th and 15th fields; 12th and 13th after the name.
        s.cpuSeconds = double(fields.value(11).toLongLong() + fields.value(12).toLongLong())
            / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                s.rssBytes = line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return s;
}

double percentile(std::vector<double> &values, double p)
{
    if (values.empty())
        return 0;
    const size_t k = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + qsizetype(k), values.end());
    return values[k];
}

} // namespace

int main(int argc, char *argv[])
{
    // The server sets this for itself; the clients here need it as much.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rooms(QStringLiteral("rooms"), QStringLiteral("Rooms."),
                                   QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption joiners(QStringLiteral("joiners"), QStringLiteral("Joiners per room."),
                                     QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Edits per second per joiner."),
                                  QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Seconds of typing."), QStringLiteral("N"),
                                     QStringLiteral("45"));
    const QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("Client threads."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The tessarine-server to run."),
                                    QStringLiteral("PATH"), QStringLiteral(TESSARINE_SERVER));
    const QCommandLineOption external(QStringLiteral("url"),
                                      QStringLiteral("A running relay to use instead, such as "
                                                     "ws://127.0.0.1:8787."),
                                      QStringLiteral("URL"));
    const QCommandLineOption serverPid(QStringLiteral("pid"),
                                       QStringLiteral("That relay's process, for its CPU and "
                                                      "memory."),
                                       QStringLiteral("PID"));
    parser.addOptions({rooms, joiners, rate, seconds, threads, server, external, serverPid});
    parser.process(app);
    Settings s;
    s.rooms = std::clamp(parser.value(rooms).toInt(), 1, 5000);
    s.joiners = std::clamp(parser.value(joiners).toInt(), 1, 20);
    s.rate = std::clamp(parser.value(rate).toDouble(), 0.1, 50.0);
    s.seconds = std::clamp(parser.value(seconds).toInt(), 1, 600);
    s.threads = std::clamp(parser.value(threads).toInt(), 1, 64);
    const int connections = s.rooms * (s.joiners + 1);

    // Every connection is a descriptor on both ends; the server inherits the raised limit.
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < rlim_t(connections) + 100) {
        std::fprintf(stderr, "The open-file limit (%llu) is too low for %d connections.\n",
                     (unsigned long long)files.rlim_cur, connections);
        return 1;
    }

    // Either a server of our own, with limits wide enough for the load, or one already running
    // (its limits are its own business; --pid lets its CPU and memory be read).
    QProcess relay;
    quint16 port = 0;
    QByteArray log;
    qint64 pid = parser.value(serverPid).toLongLong();
    QUrl url(parser.value(external));
    if (url.isEmpty()) {
        relay.setProgram(parser.value(server));
        relay.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                            QStringLiteral("--max-connections-per-ip"),
                            QString::number(connections + 10), QStringLiteral("--max-rooms-per-ip"),
                            QString::number(s.rooms), QStringLiteral("--max-joiners"),
                            QString::number(s.joiners), QStringLiteral("--max-host-rate"),
                            QStringLiteral("100000")});
        QObject::connect(&relay, &QProcess::readyReadStandardError, [&] {
            const QByteArray more = relay.readAllStandardError();
            if (port != 0)
                return;
            log += more;
            const qsizetype at = log.indexOf("on 127.0.0.1:");
            const qsizetype end = log.indexOf('\n', at);
            if (at >= 0 && end > at)
                port = quint16(log.mid(at + 13, end - at - 13).toUInt());
        });
        // The server goes with this program, however it ends.
        relay.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        relay.start();
        if (!waitFor([&] { return port != 0; }, 10000)) {
            std::fprintf(stderr, "The server did not start: %s\n", log.constData());
            return 1;
        }
        pid = relay.processId();
        url = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
    }
    waitFor([] { return false; }, 500);
    const ProcessSample base = sample(pid);

    std::vector<std::unique_ptr<QThread>> threadList;
    std::vector<Worker *> workers;
    for (int t = 0; t < s.threads; ++t) {
        const int count = s.rooms / s.threads + (t < s.rooms % s.threads ? 1 : 0);
        auto *worker = new Worker(url, count, s);
        auto thread = std::make_unique<QThread>();
        worker->moveToThread(thread.get());
        QObject::connect(thread.get(), &QThread::started, worker, [worker] { worker->start(); });
        thread->start();
        workers.push_back(worker);
        threadList.push_back(std::move(thread));
    }
    const bool ready =
        waitFor([&] { return g_readyRooms.load() == s.rooms || g_failed.load() > 0; },
                60000 + s.rooms * 40);
    if (!ready || g_failed.load() > 0) {
        std::fprintf(stderr, "Only %d of %d rooms became ready (%d connections lost).\n",
                     g_readyRooms.load(), s.rooms, g_failed.load());
        if (relay.state() != QProcess::NotRunning) {
            relay.kill();
            relay.waitForFinished();
        }
        return 1;
    }
    waitFor([] { return false; }, 2000);
    const ProcessSample idle = sample(pid);

    const auto started = Clock::now();
    g_typing = true;
    waitFor([] { return false; }, s.seconds * 1000);
    g_typing = false;
    const double typed = std::chrono::duration<double>(Clock::now() - started).count();
    const ProcessSample busy = sample(pid);
    waitFor([] { return false; }, 2000); // the last edits arrive

    for (auto &thread : threadList) {
        thread->quit();
        thread->wait();
    }
    std::vector<double> latencies;
    quint64 sent = 0;
    quint64 completed = 0;
    for (Worker *w : workers) {
        latencies.insert(latencies.end(), w->latenciesMs.begin(), w->latenciesMs.end());
        sent += w->sent;
        completed += w->completed;
    }
    if (relay.state() != QProcess::NotRunning) {
        relay.terminate();
        relay.waitForFinished(5000);
    }

    std::printf("rooms %d x (host + %d joiners) = %d connections, %.1f edits/s per joiner, %.0f s, "
                "%d client thread(s)\n",
                s.rooms, s.joiners, connections, s.rate, typed, s.threads);
    std::printf("edits delivered to every joiner: %.0f/s (%llu of %llu sent); frames out %.0f/s\n",
                double(completed) / typed, (unsigned long long)completed, (unsigned long long)sent,
                double(completed) * s.joiners / typed);
    std::printf("joiner's frame to the last joiner: median %.2f ms, p99 %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99));
    if (pid <= 0)
        return completed == sent ? 0 : 1;
    std::printf("server CPU while typing: %.0f%% of one core\n",
                100.0 * (busy.cpuSeconds - idle.cpuSeconds) / typed);
    std::printf("server memory per idle connection: %.1f KiB (RSS %.1f MiB idle, %.1f MiB at "
                "start)\n",
                double(idle.rssBytes - base.rssBytes) / connections / 1024.0,
                double(idle.rssBytes) / 1048576.0, double(base.rssBytes) / 1048576.0);
    return completed == sent ? 0 : 1;
}
