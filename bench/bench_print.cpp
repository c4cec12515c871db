// Printing a puzzle: the layout alone and the whole PDF, once the fonts are loaded. Published
// 15×15 and 21×21 puzzles when the shared fixtures are beside the checkout, else generated ones.

#include "core/library/crosswordfile.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "print/printlayout.h"
#include "print/puzrenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace tessarine;

namespace {

// Every cell with i % 7 == 3 is a block, and other cells get 'A' + i % 26. There are size*8 clues,
// for example 120 for a 15×15 grid.
PuzFile generated(int size)
{
    QStringList answers;
    for (int i = 0; i < size * size; ++i)
        answers.append((i % 7 == 3) ? QString() : QString(QChar(u'A' + i % 26)));
    QStringList clues;
    for (int i = 0; i < size * 8; ++i)
        clues.append(QStringLiteral("A clue of ordinary length, number %1").arg(i));
    return PuzFile::parse(writePuz(answers, QStringLiteral("Author"),
                                   QList<bool>(size * size, false), clues, QStringLiteral("© 2026"),
                                   size, QString(), QStringLiteral("Title"), size));
}

PuzFile puzzle(const char *fixture, int size)
{
    // The path comes from TESSARINE_FIXTURES. When the file is absent, a generated grid of the
    // given size is used instead, so the same benchmark name can measure different puzzles on
    // different machines.
    const QString path = QStringLiteral(TESSARINE_FIXTURES "/") + QLatin1StringView(fixture);
    return QFile::exists(path) ? PuzFile::parse(readCrosswordFile(path)) : generated(size);
}

const PuzFile &puzzle15()
{
    // A function-local static parses the puzzle once on first use. BM_Layout15 and BM_Render15
    // call this before their loops, so the parse is never timed.
    static const PuzFile p = puzzle("published/nyt_rebus_with_notes_and_shape.puz", 15);
    return p;
}

const PuzFile &puzzle21()
{
    static const PuzFile p = puzzle("published/wsj110624.puz", 21);
    return p;
}

void layout(benchmark::State &state, const PuzFile &p)
{
    // Both font metrics are fetched once before the loop. Each iteration then times only building
    // a Layout and its run().
    const print::FontMetrics &regular = PuzRenderer::metrics(print::Face::Regular);
    const print::FontMetrics &bold = PuzRenderer::metrics(print::Face::Bold);
    for (auto _ : state)
        benchmark::DoNotOptimize(print::Layout(p, p.number(), regular, bold).run());
}

void render(benchmark::State &state, const PuzFile &p)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        // The date text is fixed, so every iteration renders identical input and the PDF size
        // stays comparable.
        const QByteArray pdf = PuzRenderer::render(p, QStringLiteral("Saturday, March 9, 2024"));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    // pdf_bytes reports the size of the last rendered PDF, which is the same for every iteration
    // of one puzzle.
    state.counters["pdf_bytes"] = double(bytes);
}

void BM_Layout15(benchmark::State &state)
{
    layout(state, puzzle15());
}
void BM_Layout21(benchmark::State &state)
{
    layout(state, puzzle21());
}
void BM_Render15(benchmark::State &state)
{
    render(state, puzzle15());
}
void BM_Render21(benchmark::State &state)
{
    render(state, puzzle21());
}

BENCHMARK(BM_Layout15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render21)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The fonts come from Qt's font database, which needs the GUI side but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication, not a QCoreApplication, is needed for the font database used by
    // PuzRenderer.
    QGuiApplication app(argc, argv);
    (void)PuzRenderer::metrics(print::Face::Regular); // load the fonts before timing
    benchmark::Initialize(&argc, argv);
    // Any flag that Google Benchmark did not consume is reported, and the program exits with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
