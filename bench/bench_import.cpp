// Importing archives made by 7-Zip: 500 deflated 15×15 puzzles, and 50 puzzles under AES-256
// (one key derivation per entry). Each iteration imports into an empty library folder. Needs 7z.

#include "core/import/importer.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tessarine;

namespace {

// A cell is a block when (row*3 + col*5 + seed) % 11 == 0, so seed 0 makes cell (0,0) a block.
// Letters are 'A' + (i*7 + seed) % 26, so each seed gives a different puzzle.
QByteArray puzzle(int seed)
{
    constexpr int Size = 15;
    QStringList answers;
    QList<bool> circles;
    for (int i = 0; i < Size * Size; ++i) {
        const bool block = ((i / Size) * 3 + (i % Size) * 5 + seed) % 11 == 0;
        answers.append(block ? QString() : QString(QChar(u'A' + (i * 7 + seed) % 26)));
        circles.append(false);
    }
    QList<bool> blocks;
    for (const QString &a : answers)
        blocks.append(a.isEmpty());
    // numberGrid marks the cells that start an across or a down word. One clue is appended per
    // start, so a cell that starts both words adds two clues, and the clue count follows the grid.
    const GridStarts starts = numberGrid(blocks, Size, Size);
    QStringList clues;
    for (int i = 0; i < Size * Size; ++i) {
        for (int n = 0; n < int(starts.startsAcross[i]) + int(starts.startsDown[i]); ++n)
            clues.append(QStringLiteral("Clue %1 of puzzle %2, of an ordinary length")
                             .arg(clues.size())
                             .arg(seed));
    }
    return writePuz(answers, QStringLiteral("Bench"), circles, clues, QString(), Size, QString(),
                    QStringLiteral("Puzzle %1").arg(seed), Size);
}

// Makes `name` in `dir` from `count` puzzles with 7z and the given extra switches.
QString makeArchive(const QTemporaryDir &dir, const QString &name, int count,
                    const QStringList &switches)
{
    // The puzzles are written into "<name>-files", and 7z runs from that folder with bare file
    // names, so the entries carry no directory part.
    const QString files = dir.filePath(name + QStringLiteral("-files"));
    QDir().mkpath(files);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QFile f(files + QStringLiteral("/p%1.puz").arg(i));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write puzzle");
        f.write(puzzle(i));
        names.append(QFileInfo(f).fileName());
    }
    const QString archive = dir.filePath(name);
    QProcess p;
    p.setWorkingDirectory(files);
    p.start(QStringLiteral("7z"),
            QStringList {QStringLiteral("a"), QStringLiteral("-tzip")} + switches
                + QStringList {archive} + names);
    // 7z gets up to 120 s. A timeout or a nonzero exit code ends the whole run through qFatal.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("7z failed");
    return archive;
}

// importPaths returns a coroutine task. A local event loop runs until its callback stores the
// ImportResult and quits, so the caller gets the result synchronously.
ImportResult runImport(const QString &library, const QString &archive,
                       std::optional<QString> password)
{
    QEventLoop loop;
    ImportResult result;
    auto task = importPaths(library, {archive}, {}, std::move(password));
    QCoro::connect(std::move(task), &loop, [&](ImportResult r) {
        result = std::move(r);
        loop.quit();
    });
    loop.exec();
    return result;
}

void importArchive(benchmark::State &state, int count, const QStringList &switches,
                   std::optional<QString> password)
{
    QTemporaryDir dir;
    const QString archive = makeArchive(dir, QStringLiteral("pack.zip"), count, switches);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a new folder (library-0, library-1, and so on) named outside the
        // timing, so no import finds puzzles left by an earlier one.
        const QString library = dir.filePath(QStringLiteral("library-%1").arg(run++));
        state.ResumeTiming();
        const ImportResult result = runImport(library, archive, password);
        // If any puzzle of the archive is not counted as added, for instance when decryption
        // fails, the run is marked as an error.
        if (result.added != count)
            state.SkipWithError("not every puzzle was added");
        state.PauseTiming();
        // The library is deleted untimed, so the next iteration's import cost stays independent of
        // disk usage left behind.
        QDir(library).removeRecursively();
        state.ResumeTiming();
    }
    // Each iteration imports count puzzles, so items per second read as puzzles per second, as the
    // label states.
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("items/s = puzzles/s");
}

void BM_ImportDeflated500(benchmark::State &state)
{
    importArchive(state, 500, {}, std::nullopt);
}
BENCHMARK(BM_ImportDeflated500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportAes256_50(benchmark::State &state)
{
    // -mem=AES256 makes 7z encrypt the entries with AES-256, and -pbench sets the password. The
    // same password goes to the importer.
    importArchive(state, 50, {QStringLiteral("-mem=AES256"), QStringLiteral("-pbench")},
                  QStringLiteral("bench"));
}
BENCHMARK(BM_ImportAes256_50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The QCoreApplication must exist before any benchmark runs, because runImport spins a
    // QEventLoop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
