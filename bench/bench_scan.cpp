// Scanning a library of 10,000 generated puzzles: 15×15 and 21×21, .puz, .ipuz and .pdf files
// spread over nested folders. Run it with a warm file cache (the first iteration warms it).

#include "generatedpuzzles.h"

#include "core/library/scan.h"
#include "core/puzzle/puzwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

using namespace tessarine;

namespace {

// Holds one generated grid: `answers` has size×size entries in row-major order, with an empty
// string for a block, and `clues` has size×5 entries.
struct Grid
{
    int size;
    QStringList answers;
    QStringList clues;
};

// A cell at row r, column c is a block when (r*3 + c*5 + seed) % 11 is 0. For seed 1 at r=0, c=2
// that is 11 % 11, so it is a block. Any other cell gets the letter 'A' + (i*7 + seed) % 26, which
// for seed 1 at i=1 is 'A' + 8 = 'I'.
Grid makeGrid(int size, int seed)
{
    Grid g {size, {}, {}};
    for (int i = 0; i < size * size; ++i) {
        const int r = i / size;
        const int c = i % size;
        const bool block = ((r * 3 + c * 5 + seed) % 11) == 0;
        g.answers.append(block ? QString() : QString(QChar(u'A' + (i * 7 + seed) % 26)));
    }
    for (int i = 0; i < size * 5; ++i)
        g.clues.append(
            QStringLiteral("Clue number %1 of puzzle %2, of an ordinary length").arg(i).arg(seed));
    return g;
}

// The "puzzle" rows hold "#" for a block and 0 for a white cell, and the "solution" rows hold "#"
// or the letter. The Across list has 40 numbered clues whatever the grid size, and `g.clues` is
// not used here. ordered_json keeps keys in insertion order, so the dump emits them as listed.
QByteArray ipuzFor(const Grid &g, const QString &title)
{
    using Json = nlohmann::ordered_json;
    Json puzzle = Json::array();
    Json solution = Json::array();
    for (int r = 0; r < g.size; ++r) {
        Json prow = Json::array();
        Json srow = Json::array();
        for (int c = 0; c < g.size; ++c) {
            const QString &a = g.answers[r * g.size + c];
            prow.push_back(a.isEmpty() ? Json("#") : Json(0));
            srow.push_back(a.isEmpty() ? Json("#") : Json(a.toStdString()));
        }
        puzzle.push_back(prow);
        solution.push_back(srow);
    }
    Json across = Json::array();
    for (int i = 1; i <= 40; ++i)
        across.push_back(Json::array({i, "An across clue of an ordinary length"}));
    const Json doc {{"version", "http://ipuz.org/v2"},
                    {"kind", Json::array({"http://ipuz.org/crossword#1"})},
                    {"title", title.toStdString()},
                    {"author", "Bench"},
                    {"dimensions", {{"width", g.size}, {"height", g.size}}},
                    {"puzzle", puzzle},
                    {"solution", solution},
                    {"clues", {{"Across", across}}}};
    return QByteArray::fromStdString(doc.dump());
}

// Writes the whole library into a QTemporaryDir, which removes it when the object is destroyed.
// The one 15×15 and one 21×21 grid are built once and shared by every file.
class GeneratedLibrary
{
public:
    explicit GeneratedLibrary(int files)
    {
        const Grid small = makeGrid(15, 1);
        const Grid large = makeGrid(21, 2);
        for (int i = 0; i < files; ++i) {
            const Grid &g = (i % 3 == 0) ? large : small;
            // The three moduli give nested folders. For example, i=23 goes to "3/6/2". Because 5,
            // 17 and 3 share no factor, 255 distinct folders are used.
            const QString folder = QStringLiteral("%1/%2/%3").arg(i % 5).arg(i % 17).arg(i % 3);
            QDir().mkpath(m_dir.filePath(folder));
            // Month 1 + i%12 and day 1 + i%28 are zero-padded to two digits.
            const QString stem = QStringLiteral("%1/2024-%2-%3 - Puzzle %4")
                                     .arg(folder)
                                     .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                     .arg(1 + i % 28, 2, 10, QChar(u'0'))
                                     .arg(i);
            const QString title = QStringLiteral("Puzzle %1").arg(i);
            QByteArray bytes;
            QString ext;
            // Out of every 10 files, 3 are .ipuz, 1 is .pdf and 6 are .puz. For 10,000 files that
            // is 3,000, 1,000 and 6,000.
            switch (i % 10) {
            case 0:
            case 1:
            case 2:
                ext = u".ipuz"_qs;
                bytes = ipuzFor(g, title);
                break;
            case 3:
                ext = u".pdf"_qs;
                // The .pdf holds only the header signature followed by 2,000 'x' bytes.
                bytes = QByteArray("%PDF-1.4\n") + QByteArray(2000, 'x');
                break;
            default:
                ext = u".puz"_qs;
                bytes = writePuz(g.answers, u"Bench"_qs, {}, g.clues, u"© 2024"_qs, g.size,
                                 QString(), title, g.size);
            }
            QFile f(m_dir.filePath(stem + ext));
            // A short write counts as a failure, as a failed open does, and qFatal ends the
            // process.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write the library");
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

void BM_ScanLibrary(benchmark::State &state)
{
    // The static library is built on the first call, before the timed loop starts. It is then
    // reused by every later run of this benchmark.
    static const GeneratedLibrary library(10000);
    qsizetype entries = 0;
    for (auto _ : state)
        entries = scanFolder(library.path()).size();
    rusage usage {};
    // ru_maxrss covers the whole process, including generating the library. It is read as KiB, as
    // Linux reports it, so dividing by 1024 gives MiB.
    getrusage(RUSAGE_SELF, &usage);
    state.counters["entries"] = double(entries);
    // The rate assumes 10,000 files per iteration, whatever `entries` holds, and kIsRate divides
    // by the elapsed time.
    state.counters["files/s"] =
        benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakRSS_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
// Real time is measured because the scan waits on file I/O. The one-second warm-up runs untimed
// iterations that fill the file cache.
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

// .puz files only, 13 % of them locked, as a collection of one locked publisher among others.
class LockedLibrary
{
public:
    // Files go into 20 flat folders. Every third file is 21×21, and `i % 100 < 13` locks 13 files
    // in each run of 100 indices.
    explicit LockedLibrary(int files)
    {
        for (int i = 0; i < files; ++i) {
            const QString folder = m_dir.filePath(QString::number(i % 20));
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/2024-01-%1 - Puzzle %2.puz").arg(1 + i % 28).arg(i));
            const QByteArray bytes = bench::generatedPuz(i % 3 == 0 ? 21 : 15, i, i % 100 < 13);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write the library");
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

void BM_ScanLibraryWithLocked(benchmark::State &state)
{
    // Built once, before timing, like the library above. Peak memory is not reported here.
    static const LockedLibrary library(10000);
    qsizetype entries = 0;
    for (auto _ : state)
        entries = scanFolder(library.path()).size();
    state.counters["entries"] = double(entries);
    state.counters["files/s"] =
        benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanLibraryWithLocked)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(1.0);

} // namespace

BENCHMARK_MAIN();
