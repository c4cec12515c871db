// `tessarine-tool info` as a user runs it: one whole process over 3,000 generated .puz files
// (15×15 and 21×21, 1 in 100 locked), output to a file. Start-up is part of every figure.
// With TESSARINE_BENCH_KEEP set to a folder, the files are written there and kept, so that the
// same set can be profiled or compared between builds; TESSARINE_BENCH_TOOL runs another build of
// the tool (an older one, to compare) instead of this build's.

#include "generatedpuzzles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int FileCount = 3000;

class GeneratedFiles
{
public:
    explicit GeneratedFiles(int count, int lockedEvery)
    {
        const QString kept = qEnvironmentVariable("TESSARINE_BENCH_KEEP");
        m_root = kept.isEmpty() ? m_dir.path()
                                : kept + QStringLiteral("/%1-%2").arg(count).arg(lockedEvery);
        m_dir.setAutoRemove(kept.isEmpty());
        for (int i = 0; i < count; ++i) {
            const QString folder = m_root + u'/' + QString::number(i % 10);
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/Puzzle %1.puz").arg(i);
            QFile f(path);
            const QByteArray bytes = bench::generatedPuz(i % 4 == 0 ? 21 : 15, i,
                                                         lockedEvery > 0 && i % lockedEvery == 0);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
            m_paths.push_back(QFile::encodeName(path).toStdString());
        }
    }
    [[nodiscard]] const std::vector<std::string> &paths() const { return m_paths; }
    [[nodiscard]] std::string output() const
    {
        return QFile::encodeName(m_root + QStringLiteral("/info.jsonl")).toStdString();
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
    std::vector<std::string> m_paths;
};

// Runs `tessarine-tool info` over the paths with standard output in a file; the exit status.
int runInfo(const std::vector<std::string> &paths, const std::string &output)
{
    std::vector<char *> argv;
    const QByteArray other = qgetenv("TESSARINE_BENCH_TOOL");
    std::string tool = other.isEmpty() ? std::string(TESSARINE_TOOL) : other.toStdString();
    std::string info = "info";
    argv.push_back(tool.data());
    argv.push_back(info.data());
    for (const std::string &p : paths)
        argv.push_back(const_cast<char *>(p.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void runBench(benchmark::State &state, const GeneratedFiles &files,
              const std::vector<std::string> &paths)
{
    for (auto _ : state) {
        if (runInfo(paths, files.output()) != 0) {
            state.SkipWithError("the tool failed");
            return;
        }
    }
    state.counters["files/s"] = benchmark::Counter(
        double(paths.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The set the goal is measured on: 3,000 files, 30 of them locked.
void BM_ToolInfo3000(benchmark::State &state)
{
    static const GeneratedFiles files(FileCount, 100);
    runBench(state, files, files.paths());
}
BENCHMARK(BM_ToolInfo3000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// The same without locked files, to tell the key search from the rest.
void BM_ToolInfo3000Unlocked(benchmark::State &state)
{
    static const GeneratedFiles files(FileCount, 0);
    runBench(state, files, files.paths());
}
BENCHMARK(BM_ToolInfo3000Unlocked)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.5);

// One file: what start-up alone costs.
void BM_ToolInfoOneFile(benchmark::State &state)
{
    static const GeneratedFiles files(1, 0);
    runBench(state, files, files.paths());
}
BENCHMARK(BM_ToolInfoOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
