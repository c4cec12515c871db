// Reading and converting puzzle files: the real fixtures when they are beside the checkout, plus
// generated 15×15 and 21×21 puzzles so the figures exist without them.

#include "generatedpuzzles.h"

#include "core/common/errors.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "core/puzzle/scramble.h"

#include <QDirIterator>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace tessarine;

namespace {

// Walks TESSARINE_FIXTURES recursively and reads every file whose path ends with suffix. Files
// that fail to open are skipped without notice, and a missing folder gives an empty list.
QList<QByteArray> filesEndingWith(const char *suffix)
{
    QList<QByteArray> files;
    QDirIterator it(QStringLiteral(TESSARINE_FIXTURES), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1StringView(suffix)))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.append(f.readAll());
    }
    return files;
}

// Same pattern as the other benches: blocks where i % 7 == 3 and letters 'A' + i % 26. Only size*4
// clues are added, so a 15×15 grid gets 60.
QByteArray generated(int size)
{
    QStringList answers;
    for (int i = 0; i < size * size; ++i)
        answers.append((i % 7 == 3) ? QString() : QString(QChar(u'A' + i % 26)));
    QStringList clues;
    for (int i = 0; i < size * 4; ++i)
        clues.append(QStringLiteral("A clue of ordinary length, number %1").arg(i));
    return writePuz(answers, QStringLiteral("Author"), QList<bool>(size * size, false), clues,
                    QStringLiteral("© 2026"), size, QString(), QStringLiteral("Title"), size);
}

// Only the files the reader accepts: refused ones stop at the header and would flatter the rate.
QList<QByteArray> readablePuz()
{
    QList<QByteArray> ok;
    // A parse that throws FormatError drops the file. Any other exception is not caught here.
    for (const QByteArray &bytes : filesEndingWith(".puz")) {
        try {
            (void)PuzFile::parse(bytes);
            ok.append(bytes);
        } catch (const FormatError &) { }
    }
    return ok;
}

// An empty list skips the benchmark with an error instead of reporting a meaningless rate. The
// byte total is summed once, before timing.
void runParse(benchmark::State &state, const QList<QByteArray> &files)
{
    if (files.isEmpty()) {
        state.SkipWithError("no files");
        return;
    }
    int64_t bytes = 0;
    for (const QByteArray &f : files)
        bytes += f.size();
    for (auto _ : state) {
        for (const QByteArray &f : files)
            benchmark::DoNotOptimize(PuzFile::parse(f));
    }
    // Bytes and items are both per whole pass over the list, scaled by the iteration count.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * files.size());
}

void BM_ParseFixtures(benchmark::State &state)
{
    // The static list means fixture reading and filtering happen once per process, not per run or
    // repetition.
    static const QList<QByteArray> files = readablePuz();
    runParse(state, files);
}
BENCHMARK(BM_ParseFixtures);

void BM_ParseGenerated(benchmark::State &state)
{
    // state.range(0) is the grid size, 15 or 21 from the Arg list, and the single generated file
    // is rebuilt untimed for each run.
    const QList<QByteArray> files {generated(int(state.range(0)))};
    runParse(state, files);
}
BENCHMARK(BM_ParseGenerated)->Arg(15)->Arg(21);

void BM_ParseLocked(benchmark::State &state)
{
    // Only this one locked fixture is parsed. Its time is reported in milliseconds, unlike the
    // other parse benchmarks.
    QFile f(QStringLiteral(TESSARINE_FIXTURES "/published/nyt_locked.puz"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("nyt_locked.puz not found");
        return;
    }
    runParse(state, {f.readAll()});
}
BENCHMARK(BM_ParseLocked)->Unit(benchmark::kMillisecond);

// The key search alone, on a generated grid (size, key): keys are tried from 1000 up to 9999,
// then 0000 to 0999, so 1000 is found first and 9999 late.
void BM_UnlockGenerated(benchmark::State &state)
{
    const int size = int(state.range(0));
    const int number = int(state.range(1));
    // The number is split into four decimal digits, so 5500 becomes {5, 5, 0, 0}.
    const tessarine::ScrambleKey key {uint8_t(number / 1000), uint8_t(number / 100 % 10),
                                      uint8_t(number / 10 % 10), uint8_t(number % 10)};
    const PuzFile puz = PuzFile::parse(bench::generatedPuz(size, 3));
    // The solution is scrambled with the chosen key. expected is the checksum of the plain
    // solution, passed to unscrambleSolution as the value a candidate key must reproduce.
    const QString scrambled = *scrambleSolution(puz.solution, size, size, key);
    const uint16_t expected = scrambleChecksum(puz.solution, size, size);
    for (auto _ : state) {
        const auto found = unscrambleSolution(scrambled, size, size, expected);
        // A key that matches the checksum but yields a different solution ends the run with an
        // error, since the timing would then not be for the intended key.
        if (found != puz.solution) {
            state.SkipWithError("another key was found");
            return;
        }
        benchmark::DoNotOptimize(found);
    }
}
// ArgsProduct gives six runs: each of the sizes 15 and 21 with each of the keys 1000, 5500 and
// 9999.
BENCHMARK(BM_UnlockGenerated)
    ->ArgsProduct({{15, 21}, {1000, 5500, 9999}})
    ->Unit(benchmark::kMicrosecond);

void BM_IpuzToPuz(benchmark::State &state)
{
    // An immediately invoked lambda builds the static list once, keeping only the .ipuz fixtures
    // that ipuzToPuz converts without FormatError.
    static const QList<QByteArray> files = [] {
        QList<QByteArray> ok;
        for (const QByteArray &bytes : filesEndingWith(".ipuz")) {
            try {
                (void)ipuzToPuz(bytes);
                ok.append(bytes);
            } catch (const FormatError &) { }
        }
        return ok;
    }();
    if (files.isEmpty()) {
        state.SkipWithError("no ipuz fixtures");
        return;
    }
    int64_t bytes = 0;
    for (const QByteArray &f : files)
        bytes += f.size();
    for (auto _ : state) {
        for (const QByteArray &f : files)
            benchmark::DoNotOptimize(ipuzToPuz(f));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_IpuzToPuz);

} // namespace

BENCHMARK_MAIN();
