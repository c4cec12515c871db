// Painting a full 21×21 grid, and one typed letter from key press to the repainted frame
// (offscreen, software rendering).

#include "core/game/game.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "core/settings/env.h"
#include "ui/app/appsettings.h"
#include "ui/app/theme.h"
#include "ui/game/gridpainter.h"
#include "ui/game/solverviewmodel.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

// Links the statically built QML plugin, so that the qrc:/Tessarine component below resolves.
Q_IMPORT_QML_PLUGIN(TessarinePlugin)

using namespace tessarine;

namespace {

QByteArray puzzle21()
{
    constexpr int size = 21;
    QStringList answers;
    QStringList clues;
    for (int i = 0; i < size * size; ++i) {
        const int r = i / size;
        const int c = i % size;
        // For example, (3, 2) and (1, 5) are blocks.
        const bool block = (r % 4 == 3 && c % 5 == 2) || (c % 6 == 5 && r % 3 == 1);
        answers.append(block ? QString() : QString(QChar(u'A' + (r * 7 + c) % 26)));
    }
    for (int i = 0; i < 300; ++i)
        clues.append(QStringLiteral("Clue %1").arg(i));
    return writePuz(answers, QStringLiteral("Bench"), QList<bool>(size * size, false), clues,
                    QString(), size, QString(), QStringLiteral("Bench"), size);
}

void BM_PaintGrid21(benchmark::State &state)
{
    Game game(PuzFile::parse(puzzle21()));
    // Every third white cell gets a "Q" before timing, so the painter draws letters as well as
    // empty cells.
    for (int i = 0; i < game.puz().size(); i += 3) {
        if (!game.isBlack(i)) {
            game.selectCell(i);
            game.type(QStringLiteral("Q"));
        }
    }
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    GridPainter painter;
    for (auto _ : state) {
        image.fill(Qt::white);
        // The painter ends when it goes out of scope at the end of each iteration, finishing the
        // frame.
        QPainter p(&image);
        // Scales 21 × 48 = 1,008 units down onto the 800-pixel image.
        p.scale(800.0 / (21 * 48), 800.0 / (21 * 48));
        painter.paint(p, game, Palette::light());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintGrid21)->Unit(benchmark::kMillisecond);

void BM_TypeToFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.puz"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        f.write(puzzle21());
    }
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The solver page is loaded from resources with the written file as its `path`.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tessarine/game/SolverPage.qml")));
    QQuickWindow window;
    window.resize(1200, 800);
    auto *page = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("path"), path}}));
    if (!page) {
        state.SkipWithError("the solver screen did not load");
        return;
    }
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(1200, 800));
    window.show();
    window.requestActivate();
    // Key clicks are delivered to the active window, so typing must wait until it is active.
    if (!QTest::qWaitForWindowActive(&window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    (void)window.grabWindow();
    auto *vm = page->property("viewModel").value<SolverViewModel *>();
    {
        // Starts from an empty grid each run: saved progress of an earlier run is cleared.
        for (int i = 0; i < vm->game()->puz().size(); ++i) {
            // Clears every cell, because the page may restore progress saved by an earlier run.
            vm->game()->selectCell(i);
            vm->game()->clearSquare();
        }
        vm->game()->selectCell(0);
        QTest::keyClick(&window, Qt::Key_A);
        // A single typed letter must give exactly one filled cell before the timed loop starts.
        if (vm->game()->filledCount() != 1) {
            state.SkipWithError("typed keys do not reach the puzzle");
            return;
        }
    }
    int letter = 0;
    for (auto _ : state) {
        // Letters cycle a–z.
        QTest::keyClick(&window, char('a' + letter++ % 26));
        benchmark::DoNotOptimize(window.grabWindow()); // renders the frame that shows it
        // When the current word is full, timing pauses. The whole grid is cleared once every white
        // cell is filled, and the cursor moves to the next word, so typing never stops at a
        // finished grid.
        if (const Word *word = vm->game()->currentWord(); word && vm->game()->wordFilled(*word)) {
            state.PauseTiming();
            if (vm->game()->filledCount() == vm->game()->whiteCount()) {
                for (int i = 0; i < vm->game()->puz().size(); ++i) {
                    vm->game()->selectCell(i);
                    vm->game()->clearSquare();
                }
            }
            vm->nextWord();
            state.ResumeTiming();
        }
    }
    // The page has a visual parent but no QObject parent, so it is deleted here, before the
    // window.
    delete page;
}
BENCHMARK(BM_TypeToFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is created, so that windows render offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir settingsDir;
    const QString settingsFile = settingsDir.filePath(QStringLiteral("settings.json"));
    // Settings are read from a file in the temporary folder, not from the user's own settings.
    setEnvSource([settingsFile](const QString &name) -> std::optional<QString> {
        return name == u"TESSARINE_SETTINGS" ? std::optional<QString>(settingsFile) : std::nullopt;
    });
    Settings initial;
    initial.themeMode = QStringLiteral("light");
    // The settings and theme use the light mode and live until every benchmark has run.
    AppSettings settings {initial};
    Theme theme(&settings);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
