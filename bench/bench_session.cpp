// One edit's round trip in a full game: from a joiner's keystroke to the moment the last of the
// other 14 players and 4 screens has applied it, over direct links and through the relay on
// loopback. The host (and the relay) run on threads of their own, as they would in their own
// processes, so the host's CPU per 1,000 edits can be read from its thread's clock.
// Reports the median and 99th percentile round trip and the host's CPU.

#include "core/game/game.h"
#include "core/net/clientsession.h"
#include "core/net/hostsession.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "server/relayserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

// A 15×15 grid with no blocks whose letters cycle through A–Z by cell index, so cell 26 is 'A'
// again.
QByteArray puzzle15()
{
    constexpr int size = 15;
    QStringList answers;
    for (int i = 0; i < size * size; ++i)
        answers.append(QString(QChar(u'A' + i % 26)));
    return writePuz(answers, QString(), QList<bool>(size * size, false), {}, QString(), size,
                    QString(), u"Bench"_s, size);
}

/// Waits on this thread's event loop until `done` holds.
template<typename F>
bool spin(F done, int timeoutMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    // WaitForMoreEvents blocks for up to 50 ms per pass, so the timeout is checked at least that
    // often. The function returns false once more than `timeoutMs` has passed.
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

/// A thread with its own event loop, and the CPU time it has used.
class Side
{
public:
    // The context object is moved onto the started thread, so `run` executes there. The thread's
    // own pthread id is recorded on that thread so that `cpuMs` reads that thread's CPU clock.
    Side()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([this] { m_id = pthread_self(); });
    }
    ~Side()
    {
        m_thread.quit();
        m_thread.wait();
    }

    /// Runs `f` on the thread and waits for it.
    template<typename F>
    void run(F f)
    {
        // The caller blocks until `f` returns, so values captured by reference can be read right
        // after. Calling this from the Side's own thread would deadlock.
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }

    // Returns 0 when the thread's CPU clock cannot be obtained or read.
    [[nodiscard]] double cpuMs() const
    {
        clockid_t clock;
        timespec t {};
        if (pthread_getcpuclockid(m_id, &clock) != 0 || clock_gettime(clock, &t) != 0)
            return 0;
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }

private:
    QThread m_thread;
    QObject m_context;
    pthread_t m_id {};
};

void BM_EditRoundTrip(benchmark::State &state)
{
    const bool throughRelay = state.range(0) != 0;
    const QByteArray bytes = puzzle15();
    const PuzFile puz = PuzFile::parse(bytes);

    // The relay thread is started even without the relay. In that case `relayPort` stays 0 and the
    // URL holds port 0.
    Side relaySide;
    std::unique_ptr<RelayServer> relay;
    quint16 relayPort = 0;
    if (throughRelay) {
        relaySide.run([&] {
            RelayServer::Options options;
            options.port = 0;
            options.limits.connectionsPerIp = 200;
            options.limits.joinerFramesPerSecond = 100000;
            options.limits.hostFramesPerSecond = 100000;
            relay = std::make_unique<RelayServer>(options);
            relay->listen();
            relayPort = relay->port();
        });
    }
    const QString relayUrl = u"ws://127.0.0.1:%1"_s.arg(relayPort);

    Side hostSide;
    std::unique_ptr<Game> hostGame;
    std::unique_ptr<HostSession> host;
    // The host and its Game are created on the host thread, so their work runs and is counted on
    // that thread's clock.
    hostSide.run([&] {
        HostSession::Options options;
        options.name = u"Host"_s;
        options.requireCode = false;
        options.global = throughRelay;
        options.lan = !throughRelay;
        options.puzBytes = bytes;
        options.relayUrl = relayUrl;
        options.listenAddress = QHostAddress::LocalHost;
        hostGame = std::make_unique<Game>(puz);
        host = std::make_unique<HostSession>(std::move(options));
        host->announcer().setTargets([] { return QStringList(); });
        host->attach(hostGame.get());
        host->start();
    });
    QString code;
    int port = 0;
    // Polls the host on its own thread until it has a 6-character code from the relay, or a
    // listening port over LAN.
    spin([&] {
        hostSide.run([&] {
            code = host->code();
            port = host->port();
        });
        return throughRelay ? code.size() == 6 : port > 0;
    });

    struct Joiner
    {
        std::unique_ptr<ClientSession> session;
        std::unique_ptr<Game> game;
    };
    std::vector<Joiner> joiners;
    for (int i = 0; i < MaxPlayers - 1 + MaxSpectators; ++i) {
        ClientSession::Options options;
        options.name = u"P"_s + QString::number(i);
        // Joiners with index MaxPlayers - 1 or higher join as spectators.
        options.spectator = i >= MaxPlayers - 1;
        options.relayUrl = relayUrl;
        auto task = throughRelay
            ? ClientSession::joinCode(code, options)
            : ClientSession::join(QHostAddress::LocalHost, port, QString(), options);
        std::optional<ClientSession::Joined> joined;
        // The coroutine stores the join result in `joined` when it resumes. `spin` pumps this
        // thread's events until that happens, and `wait` keeps the task alive meanwhile.
        auto wait = [](QCoro::Task<ClientSession::Joined> t,
                       std::optional<ClientSession::Joined> &out) -> QCoro::Task<> {
            out = co_await t;
        }(std::move(task), joined);
        spin([&] { return joined.has_value(); });
        // A failed join gives a null session and the error text.
        if (!joined->session) {
            state.SkipWithError(qPrintable(joined->error));
            return;
        }
        Joiner j {std::move(joined->session), std::make_unique<Game>(puz)};
        j.session->attach(j.game.get());
        joiners.push_back(std::move(j));
    }

    // Joiner 0 types; every other copy counts the edit in when it applies it.
    int expectedIndex = -1;
    QString expectedValue;
    int arrived = 0;
    // Index 0 is the typist, so only the other copies count. Matching both index and value keeps
    // late echoes of earlier edits from counting toward the current one.
    for (std::size_t i = 1; i < joiners.size(); ++i) {
        QObject::connect(joiners[i].session.get(), &Session::edited,
                         [&](const CellEdit &edit, const QString &) {
                             if (edit.index == expectedIndex && edit.value == expectedValue)
                                 ++arrived;
                         });
    }
    const int others = int(joiners.size()) - 1;
    Game &typist = *joiners.front().game;

    std::vector<double> samples;
    const double cpuBefore = hostSide.cpuMs();
    int n = 0;
    for (auto _ : state) {
        // For example, n=3 types 'D' into cell 21.
        expectedIndex = (n * 7) % puz.size();
        expectedValue = QString(QChar(u'A' + n % 26));
        ++n;
        arrived = 0;
        // The cell is selected only when the cursor is elsewhere, so the move is not sent on every
        // iteration.
        if (typist.cursor() != expectedIndex)
            typist.selectCell(expectedIndex);
        const auto start = std::chrono::steady_clock::now();
        typist.type(expectedValue);
        // The joiners live on this thread, so their network events are handled inside this spin.
        if (!spin([&] { return arrived >= others; })) {
            state.SkipWithError("an edit never reached everyone");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Needed because the benchmark uses manual time. The measured span runs from the keystroke
        // to the last copy applying the edit.
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
    }
    const double cpuMs = hostSide.cpuMs() - cpuBefore;
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples[samples.size() / 2];
        // The index is clamped to the last sample. With 2,000 samples it is 1,980.
        state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
        // Scales the host thread's CPU over all iterations to 1,000 edits.
        state.counters["host_cpu_ms_per_1000"] = cpuMs * 1000.0 / double(samples.size());
    }

    // Each object is torn down on the thread it lives on: the joiners here, then the host on its
    // thread, then the relay on its thread.
    for (Joiner &j : joiners)
        j.session->dispose();
    joiners.clear();
    hostSide.run([&] {
        host->close();
        host->dispose();
        host.reset();
        hostGame.reset();
    });
    if (throughRelay)
        relaySide.run([&] { relay.reset(); });
}

} // namespace

// The fixed 2,000 iterations make the median and percentile rest on the same sample count in both
// modes.
BENCHMARK(BM_EditRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("relay")
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Created before any benchmark runs, so the Qt networking and event processing used above have
    // an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
