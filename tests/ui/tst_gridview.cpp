// The grid painter's pixels and the view's pan-and-zoom rules.

#include "core/game/game.h"
#include "core/puzzle/puzfile.h"
#include "ui/game/gridpainter.h"
#include "ui/game/gridviewmath.h"
#include "uitest.h"

#include "ui/app/gridpreview.h"
#include "ui/game/puzzlegridview.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;

namespace {

QImage render(GridPainter &painter, const Game &game, const Palette &palette,
              const GridPainter::Overlay &overlay = {})
{
    QImage image(game.puz().width * 48, game.puz().height * 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, game, palette, overlay);
    return image;
}

QColor at(const QImage &image, int square, int width, int x, int y)
{
    return image.pixelColor((square % width) * 48 + x, (square / width) * 48 + y);
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

bool squareHas(const QImage &image, int square, int width, const QColor &color)
{
    for (int y = 8; y < 44; ++y) {
        for (int x = 8; x < 40; ++x) {
            if (near(at(image, square, width, x, y), color, 3))
                return true;
        }
    }
    return false;
}

/// The small puzzle's grid shown in a window of its own, at `size`.
struct ShownGrid
{
    explicit ShownGrid(QSizeF size) : view(window.contentItem())
    {
        window.resize(size.toSize());
        view.setSize(size);
        view.setGame(&game);
        window.show();
    }

    UiTestEnvironment env;
    Game game {PuzFile::parse(smallPuzzle())};
    QQuickWindow window;
    PuzzleGridView view;
};

} // namespace

class TestGridView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintsSquareStates()
    {
        const PuzFile puz = PuzFile::parse(smallPuzzle());
        Game game(puz);
        const Palette &pal = Palette::light();
        GridPainter painter;

        QImage image = render(painter, game, pal);
        QVERIFY(near(at(image, 0, 3, 40, 40), QColor::fromRgba(pal.cursor)));
        QVERIFY(near(at(image, 1, 3, 40, 40), QColor::fromRgba(pal.wordHighlight)));
        QVERIFY(near(at(image, 3, 3, 40, 40), QColor::fromRgba(pal.cell)));
        QVERIFY(near(at(image, 4, 3, 24, 24), QColor::fromRgba(pal.block)));

        // A wrong letter is struck through; a revealed one carries a corner flag.
        game.selectCell(1);
        game.type(u"Z"_qs);
        QCOMPARE(game.check(Scope::square), 0); // the cursor moved on to square 2
        game.selectCell(1);
        QCOMPARE(game.check(Scope::square), 1);
        game.selectCell(6);
        game.reveal(Scope::square);
        game.selectCell(8);
        game.togglePencilMode();
        game.type(u"Q"_qs);
        image = render(painter, game, pal);
        const QColor strike = at(image, 1, 3, 10, 38);
        QVERIFY2(strike.red() > strike.green() + 60, qPrintable(strike.name()));
        QVERIFY(near(at(image, 6, 3, 46, 1), QColor::fromRgba(pal.revealed)));
        QVERIFY(squareHas(image, 1, 3, QColor::fromRgba(pal.wrong)));
        QVERIFY(squareHas(image, 6, 3, QColor::fromRgba(pal.revealed)));
        QVERIFY(squareHas(image, 8, 3, QColor::fromRgba(pal.pencil)));
        QVERIFY(!squareHas(image, 8, 3, QColor::fromRgba(pal.letter)));
    }

    void paintsOtherPlayers()
    {
        const PuzFile puz = PuzFile::parse(smallPuzzle());
        Game game(puz); // cursor on 0, current word 0-1-2
        const Palette &pal = Palette::light();
        GridPainter painter;
        GridPainter::Overlay overlay;
        const QColor pink(0xDB, 0x27, 0x77);
        overlay.wordTints = {{0, pink}, {3, pink}, {6, pink}};
        overlay.otherCursors = {{0, pink}, {8, pink}};
        const QImage image = render(painter, game, pal, overlay);
        // The tint never covers the local cursor, and a cursor there is not outlined.
        QVERIFY(near(at(image, 0, 3, 40, 40), QColor::fromRgba(pal.cursor)));
        QVERIFY(!near(at(image, 0, 3, 2, 24), pink, 20));
        const QColor cell = QColor::fromRgba(pal.cell);
        const QColor tinted = QColor::fromRgbF(pink.redF() * 0.22f + cell.redF() * 0.78f,
                                               pink.greenF() * 0.22f + cell.greenF() * 0.78f,
                                               pink.blueF() * 0.22f + cell.blueF() * 0.78f);
        QVERIFY(near(at(image, 3, 3, 40, 40), tinted));
        QVERIFY(near(at(image, 8, 3, 2, 24), pink, 20));
    }

    void previewShowsNumbersOnlyWhenRoomy()
    {
        // A 15×15 grid drawn 150 wide (10 per square) shows no numbers; 165 wide (11) shows them.
        QStringList answers(225, u"A"_qs);
        const PuzFile puz =
            PuzFile::parse(writePuz(answers, {}, QList<bool>(225, false), {}, {}, 15, {}, {}, 15));
        const auto numberInk = [&puz](double width) {
            QImage image {int(width), int(width), QImage::Format_ARGB32};
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                GridPreview::draw(p, puz, QSizeF(width, width), Qt::blue);
            }
            // Number 2 sits in the second square of the top row.
            const double square = width / 15;
            int dark = 0;
            for (int y = int(square * 0.1); y < int(square * 0.6); ++y) {
                for (int x = int(square * 1.1); x < int(square * 1.6); ++x)
                    dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
            }
            return dark;
        };
        QCOMPARE(numberInk(150), 0);
        QVERIFY(numberInk(165) > 0);
    }

    void rebusTextSize_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<double>("size");
        QTest::newRow("one letter") << 1 << 27.84;
        QTest::newRow("two letters") << 2 << 27.84 / 1.24;
        QTest::newRow("five letters hit the floor") << 5 << 9.6;
        QTest::newRow("ten letters") << 10 << 9.6;
    }

    void rebusTextSize()
    {
        QFETCH(int, characters);
        QFETCH(double, size);
        QVERIFY(qFuzzyCompare(GridPainter::letterSize(characters), size));
    }

    void fitsAndZooms()
    {
        const QSizeF scene(15 * 48, 15 * 48);
        const QSizeF viewport(800, 600);
        QCOMPARE(gridview::fitScale(QSizeF(0, 600), scene), 0.25);
        const double fit = 600.0 / (15 * 48) * 0.94;
        QVERIFY(qFuzzyCompare(gridview::fitScale(viewport, scene), fit));
        const ViewTransform fitted = gridview::fitted(viewport, scene);
        QVERIFY(qFuzzyCompare(fitted.translation.x(), (800 - 720 * fit) / 2));

        // Zooming in stops at 6; zooming out gives way to the fitted view before going below it.
        ViewTransform t = fitted;
        for (int i = 0; i < 20; ++i)
            t = gridview::zoomed(t, 1.35, viewport, scene).value_or(t);
        QCOMPARE(t.scale, gridview::MaxScale);
        int steps = 0;
        while (auto out = gridview::zoomed(t, 1 / 1.35, viewport, scene)) {
            QVERIFY(out->scale > fit * 1.001);
            t = *out;
            QVERIFY(++steps < 50);
        }
        // Zooming keeps the viewport's centre on the same scene point.
        const ViewTransform in = *gridview::zoomed(fitted, 2, viewport, scene);
        const QPointF centre(400, 300);
        QCOMPARE((centre - in.translation) / in.scale,
                 (centre - fitted.translation) / fitted.scale);
    }

    void viewZoomsOutToExactlyFitted()
    {
        ShownGrid shown(QSizeF(500, 400));
        PuzzleGridView &view = shown.view;
        QQuickWindow &window = shown.window;
        Game &game = shown.game;
        const ViewTransform fitted = gridview::fitted(QSizeF(500, 400), QSizeF(144, 144));
        QTRY_COMPARE(view.viewTransform(), fitted); // the first layout fits without animating
        QCoreApplication::processEvents(); // let the first layout's own fit run
        QVERIFY(view.fitted());
        view.zoom(3);
        QTRY_VERIFY(!view.animating());
        QVERIFY(!view.fitted());
        for (int i = 0; i < 6; ++i) {
            view.zoom(1 / 1.35);
            QTRY_VERIFY(!view.animating());
        }
        QCOMPARE(view.viewTransform(), fitted);
        // A click on a block or outside the grid selects nothing but still hands focus back.
        QSignalSpy refocus(&view, &PuzzleGridView::refocusRequested);
        const QPointF centre = fitted.translation + QPointF(72, 72) * fitted.scale;
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QCOMPARE(refocus.count(), 1);
        QCOMPARE(game.cursor(), 0);
        // Right-click on an empty square moves the cursor there and pencils nothing.
        const QPointF bottomRight = fitted.translation + QPointF(120, 120) * fitted.scale;
        QTest::mouseClick(&window, Qt::RightButton, {}, bottomRight.toPoint());
        QCOMPARE(game.cursor(), 8);
        QCOMPARE(game.pencil().at(8), false);
        game.type(u"I"_qs);
        game.selectCell(0);
        QTest::mouseClick(&window, Qt::RightButton, {}, bottomRight.toPoint());
        QCOMPARE(game.pencil().at(8), true);
    }

    // Resizes that follow each other faster than the re-fit (a panel sliding in while the
    // clue bar grows) still end with the grid fitted to the final size.
    void staysFittedThroughQuickResizes()
    {
        ShownGrid shown(QSizeF(924, 576));
        PuzzleGridView &view = shown.view;
        QTRY_COMPARE(view.viewTransform(), gridview::fitted(QSizeF(924, 576), QSizeF(144, 144)));
        QCoreApplication::processEvents(); // let the first layout's own fit run
        view.setSize(QSizeF(924, 568));
        view.setSize(QSizeF(924, 560)); // before the first re-fit has run
        QCoreApplication::processEvents();
        view.setSize(QSizeF(564, 560)); // while the re-fit animates
        const ViewTransform target = gridview::fitted(QSizeF(564, 560), QSizeF(144, 144));
        QTRY_COMPARE(view.viewTransform(), target);
    }

    void ensuresVisible()
    {
        const QSizeF viewport(480, 480);
        const ViewTransform zoomedIn {2.0, QPointF(0, 0)}; // a square is 96 wide
        // Square (0, 0) sits at the edge, inside the 0.6-square margin: centred on both axes.
        const auto moved = gridview::ensureVisible(zoomedIn, 0, 0, viewport, 48);
        QVERIFY(moved);
        QCOMPARE(moved->translation, QPointF(240 - 48, 240 - 48));
        // Square (2, 2) at 192..288 is comfortably inside: nothing moves.
        QVERIFY(!gridview::ensureVisible(zoomedIn, 2, 2, viewport, 48));
        // Only the axis that needs it changes.
        const auto column = gridview::ensureVisible(zoomedIn, 2, 4, viewport, 48);
        QVERIFY(column);
        QCOMPARE(column->translation.y(), 0.0);
    }

    void boundsPanning()
    {
        const QSizeF viewport(400, 300);
        const QSizeF scene(480, 480);
        const ViewTransform far {1.0, QPointF(5000, -5000)};
        const ViewTransform b = gridview::bounded(far, viewport, scene);
        QCOMPARE(b.translation.x(), 0.6 * 400);
        QCOMPARE(b.translation.y(), 300 - 0.6 * 400 - 480);
    }
};

TESSARINE_UI_TEST_MAIN(TestGridView)
#include "tst_gridview.moc"
