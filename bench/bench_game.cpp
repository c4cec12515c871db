// Typing into a 21×21 grid: one letter, with the cursor move and completion test that follow it.

#include "core/game/game.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <benchmark/benchmark.h>

using namespace tessarine;

namespace {

PuzFile puzzle21()
{
    constexpr int size = 21;
    QStringList answers;
    for (int i = 0; i < size * size; ++i) {
        const int r = i / size;
        const int c = i % size;
        const bool block = (r % 4 == 3 && c % 5 == 2) || (c % 6 == 5 && r % 3 == 1);
        answers.append(block ? QString() : QString(QChar(u'A' + (r * 7 + c) % 26)));
    }
    // The grid goes through writePuz with no clues and the title "Bench", and is then parsed back
    // with PuzFile::parse, so the game is built from the parsed PuzFile.
    return PuzFile::parse(writePuz(answers, QString(), QList<bool>(size * size, false), {},
                                   QString(), size, QString(), QStringLiteral("Bench"), size));
}

void BM_GameType(benchmark::State &state)
{
    Game game(puzzle21());
    // The benchmark runs once with skipFilled off (Arg 0) and once with it on (Arg 1), so the
    // cursor move after each letter is timed in both modes.
    game.setSkipFilled(state.range(0) != 0);
    int listeners = 0;
    // A connected listener makes each changed emission call a lambda, so the cost of notifying is
    // inside the timed loop. DoNotOptimize keeps the count alive.
    QObject::connect(&game, &Game::changed, [&listeners] { ++listeners; });
    const QString letter = QStringLiteral("q");
    for (auto _ : state) {
        game.type(letter);
        const Word *word = game.currentWord();
        // Only a letter that completes the current word leads to the untimed branch. Every other
        // letter is timed with nothing after it.
        if (word && game.wordFilled(*word)) {
            // Untimed: go on in the next word, and empty the grid once it is full.
            state.PauseTiming();
            // When every white cell holds a letter, each cell is selected and cleared in turn, so
            // later timed letters again land in a grid with empty squares.
            if (game.filledCount() == game.whiteCount()) {
                for (int i = 0; i < game.puz().size(); ++i) {
                    game.selectCell(i);
                    game.clearSquare();
                }
            }
            game.nextWord();
            state.ResumeTiming();
        }
    }
    // One item is one typed letter, so items per second are letters per second.
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(listeners);
}
BENCHMARK(BM_GameType)->Arg(0)->Arg(1)->ArgName("skipFilled");

} // namespace

BENCHMARK_MAIN();
