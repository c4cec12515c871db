// Load on the relay: real WebSocket clients on loopback against a tessarine-server process.
// Rooms of one host and N joiners; every joiner types edits at a steady rate, the host sends each
// one back to the whole room with one "all" frame, as the app does. Reports edits delivered per
// second, the time from a joiner's frame to the last joiner receiving it (median, p99), the
// server's CPU and its memory per idle connection.
//
//   bench_relay [--rooms 100] [--joiners 7] [--rate 2] [--seconds 45] [--threads 1]
//               [--server PATH [--nodes N] | --url ws://127.0.0.1:PORT [--pid PID]]
//
// With --nodes N (2 or more) it starts redis-server and N nodes sharing rooms through it, puts
// each room's host on one node and its joiners on the others, and gives each node's CPU.
//
// The default fits a 2-core machine in about a minute; the full target is --rooms 1000 --seconds
// 60 (give it more client threads on a larger machine: the clients cost more than the server).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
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

// Reads the steady clock, so only differences between two readings are meaningful. Latencies are
// computed that way.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The defaults here match the command-line defaults, but main always overwrites them from the
// parser.
struct Settings
{
    int rooms = 100;
    int joiners = 7;
    double rate = 2;
    int seconds = 45;
    int threads = 1;
    QString server;
};

// These are shared between the worker threads and main, hence atomic. g_typing gates the typing
// timers, g_readyRooms counts rooms whose joiners have all been admitted, and g_failed counts any
// socket that disconnected.
std::atomic<bool> g_typing {false};
std::atomic<int> g_readyRooms {0};
std::atomic<int> g_failed {0};

/// The rooms of one client thread.
class Worker : public QObject
{
public:
    /// Room k's host goes to `relays[(first + k) % n]`, its joiners to the other nodes.
    Worker(QList<QUrl> relays, int first, int rooms, const Settings &settings)
        : m_relays(std::move(relays)), m_first(first), m_roomCount(rooms), m_settings(settings)
    { }

    // A timer owned by the worker opens one room per tick and stops itself once m_rooms holds
    // m_roomCount rooms. start() therefore has to run on the worker's own thread.
    void start()
    {
        // Rooms open one at a time a few milliseconds apart, so the accept queue never overflows.
        auto *opener = new QTimer(this);
        // At 4 ms per tick, 100 rooms take about 0.4 s per thread to open.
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

    // Main reads these three fields only after the worker's thread has been quit and joined.
    std::vector<double> latenciesMs;
    quint64 sent = 0;
    quint64 completed = 0;

private:
    // opened counts joiners admitted by the host, next is the round-robin index of the joiner to
    // type next, and node indexes m_relays for the host.
    struct Room
    {
        QWebSocket *host = nullptr;
        std::vector<QWebSocket *> joiners;
        int opened = 0;
        int next = 0;
        int node = 0;
        bool ready = false;
    };
    // remaining starts at the joiner count and drops on each delivery. The edit is complete at
    // zero.
    struct Edit
    {
        qint64 sentNs = 0;
        int remaining = 0;
    };

    void openRoom()
    {
        const int index = int(m_rooms.size());
        // Each Room sits in its own unique_ptr, so the raw pointer captured by the lambdas stays
        // valid when m_rooms grows.
        m_rooms.push_back(std::make_unique<Room>());
        Room *room = m_rooms.back().get();
        room->host = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(room->host, &QWebSocket::textMessageReceived, this,
                [this, room](const QString &text) { onHost(room, text); });
        connect(room->host, &QWebSocket::disconnected, this, [] { ++g_failed; });
        // The host's node is (m_first + index) % node count. With first 50, index 3 and 2 nodes,
        // the host goes to node 1.
        room->node = (m_first + index) % int(m_relays.size());
        QUrl url = m_relays[room->node];
        url.setPath(QStringLiteral("/host"));
        url.setQuery(QStringLiteral("v=2"));
        room->host->open(url);
    }

    void onHost(Room *room, const QString &text)
    {
        // Parsing with exceptions off returns a discarded value for bad text, which the is_object
        // check then drops.
        const auto frame = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (!frame.is_object())
            return;
        const std::string t = frame.value("t", "");
        if (t == "room") {
            const int n = int(m_relays.size());
            for (int j = 0; j < m_settings.joiners; ++j) {
                // Never the host's node when there are others.
                QUrl url = m_relays[n == 1 ? 0 : (room->node + 1 + j % (n - 1)) % n];
                // The "room" frame carries the code, and every joiner opens /join/<code> on its
                // chosen node.
                url.setPath(QStringLiteral("/join/") + QString::fromStdString(frame["code"]));
                auto *joiner = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
                connect(joiner, &QWebSocket::textMessageReceived, this,
                        [this](const QString &data) { onDelivery(data); });
                connect(joiner, &QWebSocket::disconnected, this, [] { ++g_failed; });
                room->joiners.push_back(joiner);
                joiner->open(url);
            }
        } else if (t == "open") {
            // Each "open" frame is answered with an admit for its cid. Typing starts when the
            // number admitted reaches the configured joiner count.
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

    // Counts the room as ready and starts a timer at 1000 / (rate * joiners) ms. Rate 2 with 7
    // joiners gives 71 ms, truncated from 71.4. Ticks rotate through the joiners, so each sends
    // about rate edits per second.
    void startTyping(Room *room)
    {
        ++g_readyRooms;
        auto *timer = new QTimer(this);
        timer->setInterval(int(1000.0 / (m_settings.rate * m_settings.joiners)));
        connect(timer, &QTimer::timeout, this, [this, room] {
            // Ticks that come before or after the typing window send nothing, although the timer
            // keeps running.
            if (!g_typing.load(std::memory_order_relaxed))
                return;
            QWebSocket *joiner = room->joiners[size_t(room->next++ % m_settings.joiners)];
            const quint64 id = ++m_nextEdit;
            const qint64 t = nowNs();
            // remaining is set to the full joiner count because the "all" frame also returns the
            // edit to the joiner that sent it.
            m_edits.emplace(id, Edit {t, m_settings.joiners});
            ++sent;
            // The frame is "e <id>", with ids unique within this worker. Only this worker's
            // joiners see this worker's edits, so the per-worker m_edits never mixes ids.
            joiner->sendTextMessage(QStringLiteral("e %1").arg(id));
        });
        timer->start();
    }

    void onDelivery(const QString &data)
    {
        // Frames that are not edits are ignored, and so are ids that are unknown or already
        // completed.
        if (!data.startsWith(u"e "))
            return;
        const auto it = m_edits.find(data.mid(2).toULongLong());
        if (it == m_edits.end())
            return;
        if (--it->second.remaining == 0) {
            // The latency runs from the send to the last joiner's receipt, in milliseconds.
            latenciesMs.push_back(double(nowNs() - it->second.sentNs) / 1e6);
            ++completed;
            m_edits.erase(it);
        }
    }

    QList<QUrl> m_relays;
    int m_first;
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
    // Polls done every 20 ms inside a nested event loop, so the calling thread's timers, sockets
    // and process signals keep being served. With a done that always returns false it is simply an
    // event-processing delay.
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
        // Splitting after the last ')' skips the command name, which may itself contain spaces or
        // parentheses.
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

// Gives the nearest-rank percentile with k = round(p * (n-1)). For 101 values, p = 0.99 gives
// index 99. nth_element reorders values in place, and an empty list yields 0.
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
    const QCommandLineOption nodeCount(QStringLiteral("nodes"),
                                       QStringLiteral("Nodes sharing rooms through Redis."),
                                       QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption redisServer(QStringLiteral("redis-server"),
                                         QStringLiteral("The redis-server to run for --nodes."),
                                         QStringLiteral("PATH"), QStringLiteral("redis-server"));
    parser.addOptions({rooms, joiners, rate, seconds, threads, server, external, serverPid,
                       nodeCount, redisServer});
    parser.process(app);
    Settings s;
    // Each option is clamped to a range, and a non-numeric value (toInt gives 0) becomes the
    // minimum, for example 1 room.
    s.rooms = std::clamp(parser.value(rooms).toInt(), 1, 5000);
    s.joiners = std::clamp(parser.value(joiners).toInt(), 1, 20);
    s.rate = std::clamp(parser.value(rate).toDouble(), 0.1, 50.0);
    s.seconds = std::clamp(parser.value(seconds).toInt(), 1, 600);
    s.threads = std::clamp(parser.value(threads).toInt(), 1, 64);
    // There is one connection per host and per joiner: 100 rooms with 7 joiners give 800.
    const int connections = s.rooms * (s.joiners + 1);

    // Every connection is a descriptor on both ends; the server inherits the raised limit.
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit is raised to the hard one, and the run stops unless it covers every
    // connection plus 100 spare descriptors.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < rlim_t(connections) + 100) {
        std::fprintf(stderr, "The open-file limit (%llu) is too low for %d connections.\n",
                     (unsigned long long)files.rlim_cur, connections);
        return 1;
    }

    // Either servers of our own, with limits wide enough for the load, or one already running
    // (its limits are its own business; --pid lets its CPU and memory be read).
    std::vector<std::unique_ptr<QProcess>> processes;
    QList<QUrl> urls;
    std::vector<qint64> pids;
    std::vector<std::shared_ptr<QByteArray>> tails;
    qint64 redisPid = 0;
    // Starts the program with merged output and waits up to 10 s for the ready text. If the text
    // never appears or the process exits first, the log is printed and nullptr is returned. The
    // QProcess is owned by processes.
    const auto startProcess = [&](const QString &program, const QStringList &args,
                                  const QByteArray &ready) -> QProcess * {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(args);
        process->setProcessChannelMode(QProcess::MergedChannels);
        // It goes with this program, however that ends.
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process->start();
        QByteArray log;
        QProcess *raw = process.get();
        if (!waitFor(
                [&] {
                    log += raw->readAll();
                    return log.contains(ready) || raw->state() == QProcess::NotRunning;
                },
                10000)
            || !log.contains(ready)) {
            std::fprintf(stderr, "%s did not start: %s\n", qPrintable(program), log.constData());
            return nullptr;
        }
        // Its later output is kept only in case the run fails; the pipe must not fill up.
        auto tail = std::make_shared<QByteArray>();
        tails.push_back(tail);
        // Later output keeps only its last 20000 bytes, read on every readyRead so the pipe keeps
        // draining.
        QObject::connect(raw, &QProcess::readyRead, raw, [raw, tail] {
            *tail += raw->readAll();
            if (tail->size() > 20000)
                tail->remove(0, tail->size() - 20000);
        });
        processes.push_back(std::move(process));
        return raw;
    };
    // Listening without a port lets the system pick a free one. The probe closes it on return, so
    // the port is handed on unused.
    const auto freePort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    };
    const int nodes = std::clamp(parser.value(nodeCount).toInt(), 1, 16);
    const QUrl given(parser.value(external));
    if (!given.isEmpty()) {
        urls.append(given);
        if (const qint64 pid = parser.value(serverPid).toLongLong(); pid > 0)
            pids.push_back(pid);
    } else {
        // The per-IP connection and room limits, the joiner limit and the host rate are sized to
        // this run's load, since every client comes from 127.0.0.1.
        QStringList common {QStringLiteral("--max-connections-per-ip"),
                            QString::number(connections + 10),
                            QStringLiteral("--max-rooms-per-ip"),
                            QString::number(s.rooms),
                            QStringLiteral("--max-joiners"),
                            QString::number(s.joiners),
                            QStringLiteral("--max-host-rate"),
                            QStringLiteral("100000")};
        if (nodes > 1) {
            const quint16 redisPort = freePort();
            // Redis runs on loopback with persistence off (empty --save, no append-only file) and
            // must print its ready line before any node starts.
            QProcess *store = startProcess(parser.value(redisServer),
                                           {QStringLiteral("--port"), QString::number(redisPort),
                                            QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                            QStringLiteral("--save"), QString(),
                                            QStringLiteral("--appendonly"), QStringLiteral("no")},
                                           "Ready to accept connections");
            if (!store)
                return 1;
            redisPid = store->processId();
            common << QStringLiteral("--redis")
                   << QStringLiteral("redis://127.0.0.1:%1").arg(redisPort);
        }
        for (int n = 0; n < nodes; ++n) {
            const quint16 port = freePort();
            // Each node gets its own free port and counts as started once it prints "serving".
            QProcess *relay = startProcess(
                parser.value(server),
                QStringList {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}
                    + common,
                "serving");
            if (!relay)
                return 1;
            urls.append(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
            pids.push_back(relay->processId());
        }
    }
    // A one-second pause lets the servers settle before the baseline sample.
    waitFor([] { return false; }, 1000);
    // Redis is measured last, after the nodes.
    if (redisPid > 0)
        pids.push_back(redisPid);
    // base holds each process's CPU and RSS before any client connects, in the same order as pids.
    std::vector<ProcessSample> base;
    for (qint64 pid : pids)
        base.push_back(sample(pid));

    std::vector<std::unique_ptr<QThread>> threadList;
    std::vector<Worker *> workers;
    int first = 0;
    for (int t = 0; t < s.threads; ++t) {
        // Rooms are split evenly and the first threads take one extra each. 100 rooms over 3
        // threads give 34, 33 and 33, with first set to 0, 34 and 67.
        const int count = s.rooms / s.threads + (t < s.rooms % s.threads ? 1 : 0);
        auto *worker = new Worker(urls, first, count, s);
        first += count;
        auto thread = std::make_unique<QThread>();
        worker->moveToThread(thread.get());
        // start() is invoked through the started signal, so its timers and sockets are created on
        // the worker's thread.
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
        for (const auto &tail : tails)
            std::fprintf(stderr, "---\n%s\n", tail->right(3000).constData());
        // _Exit ends the process at once without running destructors, so the QThread objects are
        // not destroyed while their threads still run. The children get SIGTERM through their
        // death signal.
        std::_Exit(1);
    }
    // After two quiet seconds, idle shows the memory and CPU with all connections open and no
    // edits.
    waitFor([] { return false; }, 2000);
    std::vector<ProcessSample> idle;
    for (qint64 pid : pids)
        idle.push_back(sample(pid));

    const auto started = Clock::now();
    // Storing true opens the typing window for every worker's timers at once. typed measures its
    // actual length in seconds.
    g_typing = true;
    waitFor([] { return false; }, s.seconds * 1000);
    g_typing = false;
    const double typed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<ProcessSample> busy;
    for (qint64 pid : pids)
        busy.push_back(sample(pid));
    waitFor([] { return false; }, 2000); // the last edits arrive

    // The threads are quit and joined before their workers' counters and latencies are read.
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
    for (auto &process : processes) {
        process->terminate();
        process->waitForFinished(5000);
    }

    std::printf("rooms %d x (host + %d joiners) = %d connections, %.1f edits/s per joiner, %.0f s, "
                "%d client thread(s)\n",
                s.rooms, s.joiners, connections, s.rate, typed, s.threads);
    // Frames out counts one frame per joiner per completed edit.
    std::printf("edits delivered to every joiner: %.0f/s (%llu of %llu sent); frames out %.0f/s\n",
                double(completed) / typed, (unsigned long long)completed, (unsigned long long)sent,
                double(completed) * s.joiners / typed);
    std::printf("joiner's frame to the last joiner: median %.2f ms, p99 %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99));
    // A single process is called "server". When Redis was started it is the last pid, and the
    // nodes are numbered from 1.
    for (size_t n = 0; n < pids.size(); ++n) {
        QString name = QStringLiteral("node %1").arg(n + 1);
        if (pids.size() == 1)
            name = QStringLiteral("server");
        else if (redisPid > 0 && n + 1 == pids.size())
            name = QStringLiteral("redis-server");
        std::printf("%s CPU while typing: %.0f%% of one core\n", qPrintable(name),
                    100.0 * (busy[n].cpuSeconds - idle[n].cpuSeconds) / typed);
        std::printf("%s memory: RSS %.1f MiB idle, %.1f MiB at start\n", qPrintable(name),
                    double(idle[n].rssBytes) / 1048576.0, double(base[n].rssBytes) / 1048576.0);
    }
    // The memory per connection is the idle RSS minus the baseline, divided by connections. It is
    // shown only when a single process is measured.
    if (pids.size() == 1)
        std::printf("server memory per idle connection: %.1f KiB\n",
                    double(idle[0].rssBytes - base[0].rssBytes) / connections / 1024.0);
    // The exit code is 0 only if every sent edit reached all joiners of its room.
    return completed == sent ? 0 : 1;
}
