// The print layout as drawing commands: line breaking, the page header, the grid, and the clues
// flowing through columns and pages. Positions are checked against figures worked out by hand with
// a font whose characters are all half an em wide; real puzzles are laid out with the real fonts
// and checked for text that leaves the page or overlaps.

#include "core/library/crosswordfile.h"
#include "layouthelpers.h"
#include "print/puzrenderer.h"

#include <QTest>

using namespace printtest;

// Registers PuzFile with Qt's meta-type system, so puzzlesPrintCleanly_data can declare a PuzFile
// column and puzzlesPrintCleanly can QFETCH it.
Q_DECLARE_METATYPE(tessarine::PuzFile)

namespace {

// Root folder for the file-based rows of puzzlesPrintCleanly: each row's relative name is joined
// to it with a slash, and the row is skipped when that path does not exist.
const QString Fixtures = QStringLiteral(TESSARINE_FIXTURES);
// Slack for Box comparisons, so that floating-point rounding neither makes touching boxes overlap
// nor pushes a box that ends exactly on a margin outside it.
constexpr double Eps = 1e-6;

// Passes the same metrics for the regular and the bold face, so with FixedMetrics every glyph has
// one width whatever the face. The numbering is computed from the puzzle itself.
QList<Page> layOut(const PuzFile &p, const FontMetrics &font, const QString &stamp = {})
{
    return Layout(p, p.number(), font, font, stamp).run();
}

// Lays out with the renderer's real metrics for each face. checkClean measures texts with those
// same metrics, so its boxes match what this layout measured.
QList<Page> layOutReal(const PuzFile &p, const QString &stamp = {})
{
    return Layout(p, p.number(), PuzRenderer::metrics(Face::Regular),
                  PuzRenderer::metrics(Face::Bold), stamp)
        .run();
}

// Clue texts of `count` words each, numbered so that every clue is different.
QStringList wordyClues(int clues, int words)
{
    // Each clue is "Clue<i> " followed by `words` words that cycle through word0..word9 starting
    // at i. For example, i = 3 and words = 2 give "Clue3 word3 word4".
    QStringList result;
    for (int i = 0; i < clues; ++i) {
        QStringList w;
        for (int k = 0; k < words; ++k)
            w.append(QStringLiteral("word%1").arg((i + k) % 10));
        result.append(QStringLiteral("Clue%1 ").arg(i) + w.join(u' '));
    }
    return result;
}

// An axis-aligned box in page points, with y growing downwards, so top < bottom. The content area
// runs from 36 to 756 vertically.
struct Box
{
    double left, top, right, bottom;
    // Strict on both axes, with the edges pulled in by Eps. Boxes that only share an edge do not
    // overlap: a right of 100 against a left of 100 gives 100 < 100 − 1e-6, which is false.
    [[nodiscard]] bool overlaps(const Box &o) const
    {
        return left < o.right - Eps && o.left < right - Eps && top < o.bottom - Eps
            && o.top < bottom - Eps;
    }
    // Inclusive containment with Eps of slack on every side, so a text ending exactly on a margin
    // still counts as inside.
    [[nodiscard]] bool inside(const Box &o) const
    {
        return left >= o.left - Eps && right <= o.right + Eps && top >= o.top - Eps
            && bottom <= o.bottom + Eps;
    }
};

// The ink of a line of text: from about the cap height above the baseline to the descenders.
Box box(const Text &t)
{
    const FontMetrics &f = PuzRenderer::metrics(t.face);
    // Takes 0.72 × size above the baseline and 0.2 × size below it; the width comes from the real
    // metrics. For size 10 at y = 100 the box runs from 92.8 to 102.
    return {t.x, t.y - 0.72 * t.size, t.x + f.width(t.text, t.size), t.y + 0.2 * t.size};
}

// Every text inside the margins, no two texts on top of each other, and nothing but the grid's
// own numbers on the grid.
void checkClean(const QList<Page> &pages)
{
    // Texts must stay within 36 and 576 horizontally and 36 and 756 vertically.
    const Box content {36, 36, 576, 756};
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QList<Text> all = texts(pages.at(p));
        // On pages without a grid, gridFrame returns a default Rect. That is harmless, because the
        // grid box is only consulted on the first page.
        const Rect f = gridFrame(pages.at(p));
        const Box grid {f.x, f.y, f.x + f.width, f.y + f.height};
        for (qsizetype i = 0; i < all.size(); ++i) {
            const Box b = box(all.at(i));
            QVERIFY2(b.inside(content),
                     qPrintable(QStringLiteral("page %1: \"%2\" leaves the margins")
                                    .arg(p + 1)
                                    .arg(all.at(i).text)));
            // On the first page, a text lying wholly inside the grid, such as a square's number,
            // is accepted. A text that reaches only partly into the grid fails.
            if (p == 0 && !b.inside(grid))
                QVERIFY2(!b.overlaps(grid), qPrintable(all.at(i).text + u" overlaps the grid"_qs));
            // Each pair of texts on a page is checked once, so the check grows with the square of
            // the number of texts.
            for (qsizetype j = i + 1; j < all.size(); ++j) {
                QVERIFY2(!b.overlaps(box(all.at(j))),
                         qPrintable(QStringLiteral("page %1: \"%2\" overlaps \"%3\"")
                                        .arg(p + 1)
                                        .arg(all.at(i).text, all.at(j).text)));
            }
        }
    }
}

// Every clue printed once, in order, with all of its text.
void checkAllCluesPrinted(const PuzFile &puzzle, const QList<Page> &pages)
{
    // The expected order is every across entry of the numbering, then every down entry, each with
    // its section and number.
    const Numbering n = puzzle.number();
    QList<PrintedClue> expected;
    for (const auto &[number, clue] : n.across)
        expected.append({u"ACROSS"_qs, number, {clue.isEmpty() ? u"-"_qs : clue}, 0});
    for (const auto &[number, clue] : n.down)
        expected.append({u"DOWN"_qs, number, {clue.isEmpty() ? u"-"_qs : clue}, 0});
    const QList<PrintedClue> printed = printedClues(pages);
    QCOMPARE(printed.size(), expected.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        QCOMPARE(printed.at(i).section, expected.at(i).section);
        QCOMPARE(printed.at(i).number, expected.at(i).number);
        // Spaces are stripped on both sides, so the comparison does not depend on where wrap broke
        // lines. Breaks drop spaces and may cut a word.
        QCOMPARE(withoutSpaces(printed.at(i).lines.join(QString())),
                 withoutSpaces(expected.at(i).lines.first()));
    }
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies rows to the slot of the
// same name without that suffix.
class TestPrintLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapBreaksLines_data()
    {
        // Every character is 5 points wide at size 10.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QStringList>("lines");
        // "aa bb cc" is 8 characters, that is 40 points, equal to maxWidth, so a line may be
        // exactly as wide as the limit.
        QTest::newRow("greedy, an exact fit stays")
            << u"aa bb cc dd"_qs << 40.0 << QStringList {u"aa bb cc"_qs, u"dd"_qs};
        // Runs of white space of any kind collapse to one space, and leading and trailing white
        // space is dropped.
        QTest::newRow("runs of white space")
            << u"  aa \t\n  bb  "_qs << 100.0 << QStringList {u"aa bb"_qs};
        // Empty input gives one empty line, not an empty list. Input of only spaces gives the
        // same.
        QTest::newRow("nothing") << QString() << 100.0 << QStringList {QString()};
        QTest::newRow("only spaces") << u"   "_qs << 100.0 << QStringList {QString()};
        // A word wider than the line is cut into pieces of as many characters as fit: 20 / 5 = 4
        // here.
        QTest::newRow("a long word in pieces")
            << u"abcdefghij"_qs << 20.0 << QStringList {u"abcd"_qs, u"efgh"_qs, u"ij"_qs};
        // With room for 6 characters, "abcdefgh" is cut after "abcdef". The leftover "gh" shares
        // the next line with "ij", 5 characters or 25 points.
        QTest::newRow("the rest of a long word goes on with the next")
            << u"abcdefgh ij"_qs << 30.0 << QStringList {u"abcdef"_qs, u"gh ij"_qs};
        // "bcdefgh" does not fit after "a", so it starts a new line before being cut, rather than
        // filling the rest of the first line.
        QTest::newRow("after a line, a long word starts its own")
            << u"a bcdefgh"_qs << 20.0 << QStringList {u"a"_qs, u"bcde"_qs, u"fgh"_qs};
        // Even when one character is wider than maxWidth (5 > 3), each line takes one character,
        // so wrapping always moves on.
        QTest::newRow("narrower than one character")
            << u"abc"_qs << 3.0 << QStringList {u"a"_qs, u"b"_qs, u"c"_qs};
        // Each emoji is one char32_t code point but two UTF-16 units. At 5 points per code point
        // each gets its own line, and no line may split the pair.
        QTest::newRow("surrogate pairs stay whole")
            << u"\U0001F600\U0001F600x"_qs << 5.0
            << QStringList {u"\U0001F600"_qs, u"\U0001F600"_qs, u"x"_qs};
    }

    void wrapBreaksLines()
    {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(QStringList, lines);
        QCOMPARE(wrap(FixedMetrics(), text, 10, maxWidth), lines);
    }

    // The address has no spaces, so wrap must cut it inside the word with the real regular font at
    // 9 points. The test checks that no line exceeds 70 points and that no non-space character is
    // lost.
    void wrapFitsAWebAddressWithTheRealFont()
    {
        const FontMetrics &regular = PuzRenderer::metrics(Face::Regular);
        const QString clue =
            u"Found at https://www.example.com/crosswords/archive/2024/03/09/answers.html today"_qs;
        const double maxWidth = 70;
        const QStringList lines = wrap(regular, clue, 9, maxWidth);
        QVERIFY(lines.size() > 3);
        for (const QString &line : lines)
            QVERIFY2(regular.width(line, 9) <= maxWidth, qPrintable(line));
        QCOMPARE(withoutSpaces(lines.join(QString())), withoutSpaces(clue));
        // The first line ends before the address, which shows that a word too long for the rest of
        // a line starts its own line.
        QCOMPARE(lines.first(), u"Found at"_qs);
        QCOMPARE(lines.last(), u"today"_qs);
    }

    void headerTitleCreditsAndStamp_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QStringList>("lines"); // title lines, then credit lines
        QTest::addColumn<double>("gridTop");

        // An empty title prints as "Untitled", and with no credits the grid top lies 16 below the
        // title's baseline.
        QTest::newRow("untitled, no credits: grid 16 below the title")
            << QString() << QString() << QString() << QString() << QStringList {u"Untitled"_qs}
            << 56.24 + 16;
        // Blank lines between paragraphs are dropped, each paragraph gets its own line, and only
        // the first is prefixed with "Note: ". The credits sit 4 + 12 below the title, then 12
        // apart, and the grid top is 12 below the last credit: 56.24 + 4 + 4 × 12 + 12.
        QTest::newRow("author and notes paragraphs")
            << u"T"_qs << u"Ann"_qs << u"One\n\n\nTwo\nThree"_qs << QString()
            << QStringList {u"T"_qs, u"By Ann"_qs, u"Note: One"_qs, u"Two"_qs, u"Three"_qs}
            << 56.24 + 4 + 4 * 12 + 12;
        // 46 characters of 11 points: 506 fits beside nothing (522) but not beside a stamp of
        // 22.5 (540 − 22.5 − 18 = 499.5).
        const QString long46(46, u'x');
        QTest::newRow("full width without a stamp")
            << long46 << QString() << QString() << QString() << QStringList {long46} << 56.24 + 16;
        // "Sat" at 15 points is 3 × 7.5 = 22.5 wide. Forty-five characters, 495 points, fit in
        // 499.5, so the 46th goes to a second line, and the grid drops by one title line of 23.76.
        QTest::newRow("a stamp shortens the title's lines")
            << long46 << QString() << QString() << u"Sat"_qs
            << QStringList {QString(45, u'x'), u"x"_qs} << 56.24 + 23.76 + 16;
    }

    void headerTitleCreditsAndStamp()
    {
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(QString, notes);
        QFETCH(QString, stamp);
        QFETCH(QStringList, lines);
        QFETCH(double, gridTop);
        const FixedMetrics font;
        // A 3×3 grid of letters only, so the header is the only thing that varies between rows.
        const QList<Page> pages = layOut(
            makePuzzle({.width = 3, .height = 3, .title = title, .author = author, .notes = notes}),
            font, stamp);
        QList<Text> header;
        for (const Text &t : texts(pages.first())) {
            // The header is every text above gridTop except the stamp. Square numbers are excluded
            // because their baselines fall below the grid top.
            if (t.y < gridTop && t.text != stamp)
                header.append(t);
        }
        QStringList printed;
        for (const Text &t : header)
            printed.append(t.text);
        QCOMPARE(printed, lines);

        // The title's line count is the total less one line for an author and one for each
        // non-empty paragraph of notes. In the author row that is 5 − 1 − 3 = 1.
        const qsizetype titleLines = lines.size() - (author.isEmpty() ? 0 : 1)
            - (notes.isEmpty() ? 0 : notes.split(u'\n', Qt::SkipEmptyParts).size());
        for (qsizetype i = 0; i < header.size(); ++i) {
            const Text &t = header.at(i);
            QCOMPARE(t.x, 36.0);
            if (i < titleLines) {
                QCOMPARE(t.face, Face::Bold);
                QCOMPARE(t.size, 22.0);
                // QCOMPARE on doubles compares fuzzily, so sums such as 56.24 + i × 23.76 match
                // despite rounding.
                QCOMPARE(t.y, 56.24 + double(i) * 23.76);
            } else {
                QCOMPARE(t.face, Face::Regular);
                QCOMPARE(t.size, 10.0);
                // The first credit sits 4 + 12 below the last title baseline, and each later
                // credit is 12 further down.
                QCOMPARE(t.y, header.at(titleLines - 1).y + 4 + double(i - titleLines + 1) * 12);
            }
        }
        QCOMPARE(gridFrame(pages.first()).y, gridTop);

        if (!stamp.isEmpty()) {
            const QList<Text> all = texts(pages.first());
            const auto s = std::find_if(all.begin(), all.end(),
                                        [&](const Text &t) { return t.text == stamp; });
            QVERIFY(s != all.end());
            QCOMPARE(s->face, Face::Bold);
            QCOMPARE(s->size, 15.0);
            // The stamp is right-aligned to the 576 margin: 3 characters of 7.5 put its left edge
            // at 553.5, on the first title line's baseline.
            QCOMPARE(s->x, 576 - 22.5);
            QCOMPARE(s->y, 56.24);
        }
    }

    void squareSize_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("square");
        QTest::addColumn<double>("numberSize");
        // Untitled-free header: the grid starts at 72.24, leaving 683.76 points below it.
        QTest::newRow("15x15") << 15 << 15 << 353.7 / 15 << 7.0;
        // A square of 353.7 / 21 = 16.84 gives numbers of 0.32 × 16.84 = 5.39.
        QTest::newRow("21x21") << 21 << 21 << 353.7 / 21 << 0.32 * 353.7 / 21;
        QTest::newRow("5x5 capped at 24") << 5 << 5 << 24.0 << 7.0;
        // Forty rows take 64% of 683.76, so a square is 10.94 and the grid is 164.1 wide. The row
        // expects numbers at 4, although 0.32 × 10.94 is 3.5.
        QTest::newRow("tall: 64% of the height") << 15 << 40 << 0.64 * 683.76 / 40 << 4.0;
    }

    void squareSize()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, square);
        QFETCH(double, numberSize);
        const FixedMetrics font;
        const Page page = layOut(makePuzzle({.width = columns, .height = rows}), font).first();
        const Rect frame = gridFrame(page);
        QCOMPARE(frame.width, columns * square);
        QCOMPARE(frame.height, rows * square);
        // The grid is right-aligned to the 576 margin and sits at 72.24, the grid top for a
        // one-line title with no credits.
        QCOMPARE(frame.x + frame.width, 576.0);
        QCOMPARE(frame.y, 72.24);
        QVERIFY(frame.height <= 0.64 * (756 - frame.y) + Eps);

        int squares = 0;
        for (const Rect &r : rects(page)) {
            // Square outlines are the rectangles stroked at 0.45. There must be one per cell, each
            // of the expected size.
            if (r.lineWidth == 0.45) {
                ++squares;
                QCOMPARE(r.width, square);
                QCOMPARE(r.height, square);
            }
        }
        QCOMPARE(squares, columns * rows);
        const QList<Text> all = texts(page);
        const auto one =
            std::find_if(all.begin(), all.end(), [](const Text &t) { return t.text == u"1"; });
        QVERIFY(one != all.end());
        QCOMPARE(one->size, numberSize);
        // Square "1" is the top-left cell: its number sits 1.3 in from the frame and its baseline
        // 0.95 × numberSize below the frame top.
        QCOMPARE(one->x, frame.x + 1.3);
        QCOMPARE(one->y, frame.y + 0.95 * numberSize);
    }

    void gridBlocksCirclesAndNumbers()
    {
        // Numbered 1 (top left), 2 (top right), 3 (bottom left); the centre is a block.
        const FixedMetrics font;
        // A 3×3 grid is capped at squares of 24, so the grid's left edge is 576 − 72 = 504.
        // Circled indices count row by row, so 8 is the bottom-right cell.
        const Page page = layOut(makePuzzle({.width = 3,
                                             .height = 3,
                                             .solution = u"ABCD.EFGH"_qs,
                                             .clues = {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs},
                                             .circled = {0, 8}}),
                                 font)
                              .first();
        const double d = 24;
        const double left = 576 - 3 * d;
        const double top = 72.24;
        QList<Rect> blocks;
        for (const Rect &r : rects(page)) {
            if (r.filled)
                blocks.append(r);
        }
        // Only blocks are filled: the frame and the square outlines are stroked only, so exactly
        // one filled rectangle means one block.
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().x, left + d);
        QCOMPARE(blocks.first().y, top + d);
        QCOMPARE(blocks.first().lineWidth, 0.5);

        QList<Circle> circles;
        for (const Draw &draw : page) {
            if (const auto *c = std::get_if<Circle>(&draw))
                circles.append(*c);
        }
        QCOMPARE(circles.size(), 2);
        QCOMPARE(circles.at(0).x, left + d / 2);
        QCOMPARE(circles.at(0).y, top + d / 2);
        // Circles are centred in their cells with a radius of 0.47 × 24 = 11.28.
        QCOMPARE(circles.at(0).radius, 0.47 * d);
        QCOMPARE(circles.at(1).x, left + 2.5 * d);
        QCOMPARE(circles.at(1).y, top + 2.5 * d);

        QList<std::pair<QString, QPointF>> numbers;
        for (const Text &t : texts(page)) {
            // Square numbers are told apart by size 7 and by a baseline inside the grid. Their
            // 6.65 offset is 0.95 × 7.
            if (t.size == 7 && t.y < top + 3 * d)
                numbers.append({t.text, QPointF(t.x, t.y)});
        }
        const QList<std::pair<QString, QPointF>> expected {
            {u"1"_qs, QPointF(left + 1.3, top + 6.65)},
            {u"2"_qs, QPointF(left + 2 * d + 1.3, top + 6.65)},
            {u"3"_qs, QPointF(left + 1.3, top + 2 * d + 6.65)}};
        QCOMPARE(numbers, expected);
    }

    void copyrightAndTheClueAreaUnderTheGrid_data()
    {
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<double>("gap");
        QTest::newRow("with copyright") << u"© 2024 Someone"_qs << 17.0;
        QTest::newRow("without") << QString() << 10.0;
    }

    void copyrightAndTheClueAreaUnderTheGrid()
    {
        QFETCH(QString, copyright);
        QFETCH(double, gap);
        // 196 clues: more than the columns beside the grid hold.
        const FixedMetrics font;
        const Page page = layOut(makePuzzle({.width = 21,
                                             .height = 21,
                                             .solution = latticeSolution(21, 21),
                                             .clues = wordyClues(400, 1),
                                             .copyright = copyright}),
                                 font)
                              .first();
        const Rect frame = gridFrame(page);
        const double gridBottom = frame.y + frame.height;
        double clueTop = 1e9;
        for (const Text &t : texts(page)) {
            if (t.color == CopyrightGrey) {
                QCOMPARE(t.text, copyright);
                QCOMPARE(t.face, Face::Bold);
                QCOMPARE(t.size, 7.5);
                QCOMPARE(t.x + font.width(t.text, 7.5), 576.0);
                QCOMPARE(t.y, gridBottom + 9);
            } else if (t.y > gridBottom && t.x >= frame.x - Eps) {
                clueTop = std::min(clueTop, t.y - t.size);
            }
        }
        QCOMPARE(clueTop, gridBottom + gap);
        const QList<Text> all = texts(page);
        QCOMPARE(std::count_if(all.begin(), all.end(),
                               [](const Text &t) { return t.color == CopyrightGrey; }),
                 copyright.isEmpty() ? 0 : 1);
    }

    void choosesTheLargestSizeThatFits()
    {
        // One clue of 560 one-letter words beside a 15×1 grid. The columns beside the grid are
        // 84.15 wide and 683.76 tall; 8 words fit a line at 8.5 and at 8.75, giving 70 lines:
        // 674.73 points at 8.5, but 694.58 at 8.75. The block never splits, so it moves whole to
        // the second column, below the ACROSS heading's column.
        const FixedMetrics font;
        const QString clue = QStringList(560, u"a"_qs).join(u' ');
        const QList<Page> pages =
            layOut(makePuzzle({.width = 15, .height = 1, .clues = {clue}}), font);
        QCOMPARE(pages.size(), 1);
        // At 8.5, 8 words of "a" are 15 characters, or 63.75 points. That fits the 84.15 column
        // less a number column of 12.75 and a gap of 3, which leaves 68.4; 9 words would be 72.25.
        QCOMPARE(clueSize(pages.first()), 8.5);
        const QList<PrintedClue> printed = printedClues(pages);
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.first().lines.size(), 70);
        QCOMPARE(printed.first().lines.first(), QStringList(8, u"a"_qs).join(u' '));
        // 576 − 353.7 − 54 = 168.3 splits into two columns of 84.15, and the second starts 9 after
        // the first ends: 129.15.
        const double secondColumn = 36 + (576 - 353.7 - 54) / 2 + 9;
        // Text starts after a number column of 1.5 × size and a gap of 3: 129.15 + 12.75 + 3 =
        // 144.9.
        QCOMPARE(printed.first().x, secondColumn + 1.5 * 8.5 + 3);
    }

    void emptyClueIsADash()
    {
        const FixedMetrics font;
        // A 2×2 grid of letters has entries 1A, 3A, 1D and 2D. The printed result matches clues
        // being handed out by number, with across before down on a shared number: 1A "a", 1D
        // empty, 2D "c", leaving 3A with none.
        const QList<Page> pages = layOut(
            makePuzzle({.width = 2, .height = 2, .clues = {u"a"_qs, QString(), u"c"_qs}}), font);
        const QList<PrintedClue> printed = printedClues(pages);
        QCOMPARE(printed.size(), 4);
        QCOMPARE(printed.at(1).section, u"ACROSS"_qs); // 3-Across has no clue left: also "-"
        QCOMPARE(printed.at(1).lines, QStringList {u"-"_qs});
        QCOMPARE(printed.at(2).section, u"DOWN"_qs);
        QCOMPARE(printed.at(2).lines, QStringList {u"-"_qs});
        QCOMPARE(printed.at(3).lines, QStringList {u"c"_qs});
    }

    void headingsAreCentredWithAGapAbove()
    {
        const FixedMetrics font;
        const Page page =
            layOut(makePuzzle({.width = 3, .height = 3, .clues = {u"a"_qs}}), font).first();
        const QList<Text> all = texts(page);
        const auto across =
            std::find_if(all.begin(), all.end(), [](const Text &t) { return t.text == u"ACROSS"; });
        const auto down =
            std::find_if(all.begin(), all.end(), [](const Text &t) { return t.text == u"DOWN"; });
        QVERIFY(across != all.end() && down != all.end());
        // Six one-line clues fit at 10 beside a 3×3 grid, in a column (576 − 72 − 54) / 2 = 225
        // wide.
        QCOMPARE(across->size, 11.5);
        // ACROSS is 6 characters of 5.75 at 11.5, centred in the 225-wide column.
        QCOMPARE(across->x, 36 + (225 - 6 * 5.75) / 2);
        // The heading is 1.5 above the clue size of 10, and its baseline is one heading size below
        // the grid top.
        QCOMPARE(across->y, 72.24 + 11.5);
        // ACROSS block (17.25), three one-line clues (14.1 each), a gap of 9, then DOWN.
        QCOMPARE(down->y, 72.24 + 17.25 + 3 * 14.1 + 9 + 11.5);
        QCOMPARE(down->x, 36 + (225 - 4 * 5.75) / 2);
    }

    void continuesOnLaterPages()
    {
        // 196 clues of about 150 characters: too many for one page even at 6.
        const FixedMetrics font;
        const PuzFile puzzle = makePuzzle({.width = 21,
                                           .height = 21,
                                           .solution = latticeSolution(21, 21),
                                           .clues = wordyClues(196, 24)});
        const QList<Page> pages = layOut(puzzle, font);
        // The clues need three pages, at size 6, the smallest size puzzlesPrintCleanly accepts.
        QCOMPARE(pages.size(), 3);
        QCOMPARE(clueSize(pages.first()), 6.0);
        checkAllCluesPrinted(puzzle, pages);
        // On later pages the four column starts step by 137.25 across the full width, from 36 to
        // 447.75.
        const QSet<double> fourColumns {36, 173.25, 310.5, 447.75};
        for (qsizetype p = 1; p < pages.size(); ++p) {
            // Later pages have no grid, so gridFrame returns the default Rect with a width of 0.
            QCOMPARE(gridFrame(pages.at(p)).width, 0.0);
            QSet<double> columns;
            double top = 1e9;
            for (const Text &t : texts(pages.at(p))) {
                if (t.face == Face::Regular) {
                    QCOMPARE(t.size, 6.0);
                    // Only clue lines are regular. Taking off the number column of 9 and the gap
                    // of 3 gives back each column's left edge.
                    columns.insert(t.x - 9 - 3); // the number column is 9 wide at 6
                }
                top = std::min(top, t.y - t.size);
            }
            // Every page but the last fills all four columns. The last may use fewer but must
            // start in the first.
            if (p < pages.size() - 1)
                QCOMPARE(columns, fourColumns);
            else
                QVERIFY(columns.contains(36) && fourColumns.contains(columns));
            // Later pages have no header, so their highest text starts at the 36-point top margin.
            QCOMPARE(top, 36.0);
        }
    }

    void puzzlesPrintCleanly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<PuzFile>("puzzle");
        QTest::addColumn<QString>("stamp");
        // Fixture rows carry a default PuzFile that puzzlesPrintCleanly replaces with the parsed
        // file; every fixture must fit on one page.
        QTest::addColumn<int>("pages"); // 0: any number
        for (const char *f :
             {"free/example.ipuz", "free/test.puz", "free/test-empty-clue.puz", "free/unicode.puz",
              "free/first.ipuz", "free/rows-garden.ipuz", "free/hearts-and-arrows.ipuz",
              "free/kitchen-sink.ipuz", "published/nyt_rebus_with_notes_and_shape.puz",
              "published/nyt_locked.puz", "published/alpha-bits.puz", "published/wsj110624.puz",
              "published/Feb0308_oddnumbering.puz"})
            QTest::newRow(f) << QString::fromLatin1(f) << PuzFile() << QString() << 1;

        // Columns of different widths: clues that move from the wide columns beside a tall grid
        // to the narrow ones under it must be wrapped for the narrow ones.
        QTest::newRow("tall grid, long clues") << QString()
                                               << makePuzzle({.width = 12,
                                                              .height = 30,
                                                              .solution = latticeSolution(12, 30),
                                                              .clues = wordyClues(300, 6)})
                                               << QString() << 0;
        QTest::newRow("web addresses")
            << QString()
            << makePuzzle({.width = 15,
                           .height = 15,
                           .clues = QStringList(30,
                                                u"See https://www.example.com/crosswords/"
                                                "archive/2024/03/09/answers-and-notes.html"_qs),
                           .copyright = u"© 2024"_qs})
            << QString() << 1;
        // The default 15×15 puzzle, with a title long enough to wrap beside a long stamp and eight
        // notes paragraphs.
        QTest::newRow("long title, notes and stamp")
            << QString()
            << makePuzzle({.title = QStringList(12, u"Wordy title"_qs).join(u' '),
                           .author = u"Someone / Editor"_qs,
                           .notes = QStringList(8, u"A paragraph of notes."_qs).join(u"\n\n"_qs),
                           .copyright = u"© 2024, A Publisher"_qs})
            << u"Saturday, March 9, 2024"_qs << 1;
    }

    void puzzlesPrintCleanly()
    {
        QFETCH(QString, file);
        QFETCH(PuzFile, puzzle);
        QFETCH(QString, stamp);
        QFETCH(int, pages);
        // Rows that name a file read and parse it from the fixtures folder; the other rows use the
        // puzzle built in the data slot.
        if (!file.isEmpty()) {
            const QString path = Fixtures + u'/' + file;
            if (!QFile::exists(path))
                QSKIP("the shared fixtures folder is not here");
            puzzle = PuzFile::parse(readCrosswordFile(path));
        }
        // Real metrics are used so that checkClean, which measures with the same metrics, sees
        // what the layout saw.
        const QList<Page> laidOut = layOutReal(puzzle, stamp);
        if (pages > 0)
            QCOMPARE(laidOut.size(), pages);
        // The clue size is read from the first page's ACROSS heading. clueSize gives 0 when there
        // is no heading, which also fails the range check.
        const double size = clueSize(laidOut.first());
        QVERIFY(size >= 6 && size <= 10);
        checkClean(laidOut);
        checkAllCluesPrinted(puzzle, laidOut);
    }
};

// Builds main to run the test object's slots. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
