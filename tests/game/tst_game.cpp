/*
 * Tests Game, the playing state of a crossword, on tiny grids that makeGame writes with writePuz
 * and reads back through PuzFile::parse, so each game comes from the same parse a loaded file goes
 * through. Each slot builds its own game, drives it through its public calls, and compares the
 * fill, marks, pencil flags, cursor and direction it ends with. It also counts the changed
 * signals, and through Recorder the edit, solved and filled-wrong callbacks a shared session would
 * receive. The spoken* helpers are checked on the same grids for the texts a screen reader gets.
 */
#include "core/game/game.h"
#include "core/game/spoken.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace tessarine {

// These overloads let QCOMPARE print a Word, CellEdit or Mark when a comparison fails. They sit in
// namespace tessarine so that argument-dependent lookup finds them.
char *toString(const Word &w)
{
    // Prints the label, cell count and clue, e.g. "1A cells 3 clue c1A".
    return QTest::toString(w.label() + u" cells "_s + QString::number(w.cells.size()) + u" clue "_s
                           + w.clue);
}

char *toString(const CellEdit &e)
{
    // Prints the square index, the value in quotes, the mark as its number and the pencil flag.
    return QTest::toString(
        u"#%1 '%2' mark %3 pencil %4"_s.arg(e.index).arg(e.value).arg(int(e.mark)).arg(e.pencil));
}

// A Mark is shown as its underlying integer.
char *toString(Mark m)
{
    return QTest::toString(QString::number(int(m)));
}

} // namespace tessarine

namespace {

// Rows of answers: "." is a block, "(HEART)" a rebus square.
std::unique_ptr<Game> makeGame(const QStringList &rows, const QStringList &clues = {})
{
    // Each character is one square, but a parenthesised rebus is one square too. Setting k to the
    // closing parenthesis lets the loop's ++k step past it while ++columns counts the whole rebus
    // once, so "A(HEART)B" gives A, HEART, B and a width of 3.
    QStringList answers;
    int width = 0;
    for (const QString &row : rows) {
        int columns = 0;
        for (qsizetype k = 0; k < row.size(); ++k, ++columns) {
            if (row.at(k) == u'.') {
                // A block is stored as an empty answer.
                answers.append(QString());
            } else if (row.at(k) == u'(') {
                const qsizetype close = row.indexOf(u')', k);
                answers.append(row.mid(k + 1, close - k - 1));
                k = close;
            } else {
                answers.append(row.at(k));
            }
        }
        // The width is taken from the last row, so all rows are expected to have the same number
        // of squares.
        width = columns;
    }
    // The grid height is the number of rows; clues are passed in the order the .puz format keeps
    // them.
    const QByteArray bytes = writePuz(answers, {}, {}, clues, {}, int(rows.size()), {}, {}, width);
    return std::make_unique<Game>(PuzFile::parse(bytes));
}

// 1A CAT (0 1 2), 3A WRY (6 7 8), 1D COW (0 3 6), 2D TAY (2 5 8); the centre is a block.
std::unique_ptr<Game> crossGame()
{
    // Clues follow .puz order: by square number, with across before down at the same number, hence
    // c1A, c1D, c2D, c3A.
    return makeGame({u"CAT"_s, u"O.A"_s, u"WRY"_s}, {u"c1A"_s, u"c1D"_s, u"c2D"_s, u"c3A"_s});
}

// One across word, 1A ABCDE, and no down words.
std::unique_ptr<Game> rowGame()
{
    return makeGame({u"ABCDE"_s});
}

// One entry per square from a pattern: "-" and "." are empty, any other character is its text.
QStringList cellsOf(const QString &pattern)
{
    // A block given as "." is just an empty entry here; the setters are left to keep blocks empty.
    QStringList cells;
    for (const QChar ch : pattern)
        cells.append(ch == u'-' || ch == u'.' ? QString() : QString(ch));
    return cells;
}

// Inverse of cellsOf for reading results: "." for a block, "-" for an empty square, otherwise the
// square's text, so a rebus adds more than one character.
QString patternOf(const Game &game)
{
    QString pattern;
    for (int i = 0; i < game.fill().size(); ++i)
        pattern += game.isBlack(i)        ? u"."_s
            : game.fill().at(i).isEmpty() ? u"-"_s
                                          : game.fill().at(i);
    return pattern;
}

// Records what the game hands to an attached session.
struct Recorder
{
    // Every local edit, in the order the game reported it.
    QList<CellEdit> edits;
    // Counts calls rather than flags, so a test can tell that a callback fired exactly once.
    int solved = 0;
    int filledWrong = 0;

    // The lambdas keep this Recorder's address, so it has to stay alive while the game can still
    // call them.
    void attach(Game &game)
    {
        game.setOnLocalEdit([this](const CellEdit &e) { edits.append(e); });
        game.setOnSolved([this] { ++solved; });
        game.setOnFilledWrong([this] { ++filledWrong; });
    }
};

} // namespace

// Each slot makes its own game, so no state carries from one test to the next.
class TestGame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a screen reader is told: the current word with its letters, and one square with its
    // number, letters and flags.
    void spokenTexts()
    {
        const auto game = crossGame();
        QCOMPARE(spokenWord(*game, game->currentWord()),
                 u"1 Across, c1A, 3 letters: blank, blank, blank"_s);
        // Typing fills the cursor's square 0 and moves on, and the word read back now starts with
        // C.
        game->type(u"C"_s);
        QCOMPARE(spokenWord(*game, game->currentWord()),
                 u"1 Across, c1A, 3 letters: C, blank, blank"_s);
        QCOMPARE(spokenWord(*game, game->crossingWord()), QString()); // square 1 is in no down word
        // Selecting square 2 keeps the across direction, so the crossing word there is 2 Down.
        game->selectCell(2);
        QCOMPARE(spokenWord(*game, game->crossingWord()),
                 u"2 Down, c2D, 3 letters: blank, blank, blank"_s);
        // A null word reads as empty text rather than failing.
        QCOMPARE(spokenWord(*game, nullptr), QString());

        // Nine entries, one per square: square 4 is the block and square 7 holds the rebus HEART.
        QVERIFY(game->setFill(
            {u"C"_s, u"X"_s, u"T"_s, u"O"_s, QString(), u"A"_s, u"W"_s, u"HEART"_s, QString()}));
        // Square 1 is marked wrong and square 2 revealed, so their spoken texts carry those flags.
        QList<Mark> marks(9, Mark::none);
        marks[1] = Mark::wrong;
        marks[2] = Mark::revealed;
        QVERIFY(game->setMarks(marks));
        QList<bool> pencil(9, false);
        pencil[3] = pencil[8] = true; // square 8 is empty: nothing to pencil
        QVERIFY(game->setPencil(pencil));
        struct Case
        {
            int square;
            QString text;
        };
        // A square is read as row and column, then its number if it has one, its letters or
        // "blank", then its flags. The block 4 and the out-of-range -1 and 9 give empty text.
        // Square 8 was pencilled but is empty, so it says nothing of a pencil.
        for (const Case &c :
             {Case {0, u"Row 1, column 1, 1, C"_s}, Case {1, u"Row 1, column 2, X, marked wrong"_s},
              Case {2, u"Row 1, column 3, 2, T, revealed"_s},
              Case {3, u"Row 2, column 1, O, pencilled"_s}, Case {7, u"Row 3, column 2, HEART"_s},
              Case {8, u"Row 3, column 3, blank"_s}, Case {4, QString()}, Case {-1, QString()},
              Case {9, QString()}})
            QCOMPARE(spokenSquare(*game, c.square), c.text);

        // A circled square says so; a word without a clue says that too.
        QList<bool> circles(5, false);
        // A one-row, five-square grid with the third square circled and no clues, so its only word
        // says "no clue".
        circles[2] = true;
        Game circled(PuzFile::parse(
            writePuz({u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}, {}, circles, {}, {}, 1, {}, {}, 5)));
        QCOMPARE(spokenSquare(circled, 2), u"Row 1, column 3, blank, circled"_s);
        QCOMPARE(spokenWord(circled, circled.currentWord()),
                 u"1 Across, no clue, 5 letters: blank, blank, blank, blank, blank"_s);
        // spokenClue is the head of spokenWord without the letters.
        QCOMPARE(spokenClue(circled, circled.currentWord()), u"1 Across, no clue, 5 letters"_s);
        // The current word is still 1 Across, and spokenLetters lists its letters alone: C, X, T
        // from the fill set above.
        QCOMPARE(spokenLetters(*game, game->currentWord()), u"C, X, T"_s);
    }

    // What is said after each kind of change, from the place the player last heard about.
    void spokenChanges()
    {
        const auto game = crossGame();
        struct Step
        {
            const char *what;
            std::function<void(Game &)> act;
            QString said;
        };
        // The steps run in order on one game, each starting where the last one left it. For
        // example, typing "x" in pencil mode on square 8 completes nothing in 2 Down (2, 5, 8), so
        // the cursor goes back to its first blank square, 2. Later, nextWord from 2 Down wraps to
        // 1 Across, which holds the A typed at square 1.
        const QList<Step> steps {
            {"a move within the word", [](Game &g) { g.move(0, 1); }, u"Row 1, column 2, blank"_s},
            {"a letter typed echoes it", [](Game &g) { g.type(u"a"_s); },
             u"A. Row 1, column 3, 2, blank"_s},
            {"a new direction reads the word", [](Game &g) { g.toggleDirection(); },
             u"2 Down, c2D, 3 letters: blank, blank, blank. Row 1, column 3, 2, blank"_s},
            {"a move to the word's last square", [](Game &g) { g.selectCell(8); },
             u"Row 3, column 3, blank"_s},
            {"pencil mode alone", [](Game &g) { g.togglePencilMode(); }, QString()},
            {"a pencilled letter, the cursor back to the first blank",
             [](Game &g) { g.type(u"x"_s); }, u"X. Row 1, column 3, 2, blank"_s},
            {"back to it", [](Game &g) { g.selectCell(8); }, u"Row 3, column 3, X, pencilled"_s},
            {"a wrong mark on the cursor's square", [](Game &g) { g.check(Scope::square); },
             u"Row 3, column 3, X, pencilled, marked wrong"_s},
            {"the next word", [](Game &g) { g.nextWord(); },
             u"1 Across, c1A, 3 letters: blank, A, blank. Row 1, column 1, 1, blank"_s},
            {"nothing the player is on", [](Game &g) { g.setSkipFilled(false); }, QString()},
        };
        for (const Step &step : steps) {
            // The place is taken before each action, so spokenChange only says what differs from
            // it, and gives empty text when nothing the player is on has changed.
            const SpokenPlace before = SpokenPlace::of(*game);
            step.act(*game);
            QCOMPARE(spokenChange(*game, before), step.said);
        }
    }

    // The clock and the progress read out in words.
    void spokenTimeAndProgress()
    {
        // Parts that are zero are left out and a count of one is singular: 60 is "1 minute" and
        // 7200 is "2 hours". Zero alone still reads "0 seconds".
        for (const auto &[seconds, text] :
             QList<std::pair<qint64, QString>> {{0, u"0 seconds"_s},
                                                {1, u"1 second"_s},
                                                {60, u"1 minute"_s},
                                                {200, u"3 minutes 20 seconds"_s},
                                                {3725, u"1 hour 2 minutes 5 seconds"_s},
                                                {7200, u"2 hours"_s}})
            QCOMPARE(spokenTime(seconds), text);

        // The centre block is not counted, so the total is 8 white squares, not 9.
        const auto game = crossGame();
        game->type(u"C"_s);
        QVERIFY(spokenProgress(*game).startsWith(u"1 of 8 squares filled, "_s));
        QVERIFY(game->setFill(cellsOf(u"CAT-.-WRY"_s) + QStringList()));
        // "CAT-.-WRY" holds six letters across the eight white squares.
        QVERIFY(spokenProgress(*game).startsWith(u"6 of 8 squares filled, "_s));
    }

    void buildsWordsFromGrid()
    {
        const auto game = crossGame();
        // Each Word is given as its number, whether it is across, its squares and its clue.
        const QList<Word> across {{1, true, {0, 1, 2}, u"c1A"_s}, {3, true, {6, 7, 8}, u"c3A"_s}};
        const QList<Word> down {{1, false, {0, 3, 6}, u"c1D"_s}, {2, false, {2, 5, 8}, u"c2D"_s}};
        QCOMPARE(game->acrossWords(), across);
        QCOMPARE(game->downWords(), down);
        QCOMPARE(game->allWords(), across + down);
        // Only squares that start a word get a number, in reading order; the rest are 0.
        QCOMPARE(game->numbers(), (QList<int> {1, 0, 2, 0, 0, 0, 3, 0, 0}));
        // Each square maps to the index of its word in acrossWords, and to -1 when no across word
        // covers it: the whole middle row here. downOf does the same for the middle column.
        QCOMPARE(game->acrossOf(), (QList<int> {0, 0, 0, -1, -1, -1, 1, 1, 1}));
        QCOMPARE(game->downOf(), (QList<int> {0, -1, 1, 0, -1, 1, 0, -1, 1}));
        QCOMPARE(game->downWords().at(1).label(), u"2D"_s);
        QCOMPARE(game->acrossWords().at(1).label(), u"3A"_s);
        QVERIFY(game->isBlack(4));
        QVERIFY(!game->isBlack(0));
        QCOMPARE(game->whiteCount(), 8);
        // A new game starts on the first white square, going across.
        QCOMPARE(game->cursor(), 0);
        QVERIFY(game->across());

        QCOMPARE(*game->currentWord(), across.at(0));
        QCOMPARE(*game->crossingWord(), down.at(0));
        game->setAcross(false);
        QCOMPARE(*game->currentWord(), down.at(0));
        QCOMPARE(*game->crossingWord(), across.at(0));
        // Square 1 has no down word: the current word falls back, the crossing one does not.
        QVERIFY(game->setCursor(1));
        QCOMPARE(*game->currentWord(), across.at(0));
        QCOMPARE(*game->crossingWord(), across.at(0));
        // Going across at square 1 there is no down word to cross, so crossingWord is null.
        game->setAcross(true);
        QCOMPARE(*game->currentWord(), across.at(0));
        QCOMPARE(game->crossingWord(), nullptr);
    }

    void gridWithoutWords()
    {
        // A lone white square between blocks makes no word. The cursor still starts on it, and
        // nextWord finds nothing to go to, so no signal is sent.
        const auto game = makeGame({u".A."_s});
        QVERIFY(game->allWords().isEmpty());
        QCOMPARE(game->cursor(), 1);
        QSignalSpy spy(game.get(), &Game::changed);
        game->nextWord();
        QCOMPARE(spy.count(), 0);
        // Typing still fills the square, and with its only white square right the grid counts as
        // solved.
        game->type(u"a"_s);
        QCOMPARE(patternOf(*game), u".A."_s);
        QVERIFY(game->solved());
    }

    // A rebus accepts its full text or its first letter alone, in either case, but no longer
    // prefix and no other letter. A plain letter accepts only itself, and an empty square is never
    // correct.
    void isCorrect_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("correct");
        QTest::newRow("rebus in full") << u"HEART"_s << u"HEART"_s << true;
        QTest::newRow("rebus first letter") << u"HEART"_s << u"H"_s << true;
        QTest::newRow("rebus prefix") << u"HEART"_s << u"HE"_s << false;
        QTest::newRow("rebus other letter") << u"HEART"_s << u"E"_s << false;
        QTest::newRow("rebus lower case") << u"HEART"_s << u"heart"_s << true;
        QTest::newRow("letter") << u"A"_s << u"A"_s << true;
        QTest::newRow("letter lower case") << u"A"_s << u"a"_s << true;
        QTest::newRow("letter with more") << u"A"_s << u"AB"_s << false;
        QTest::newRow("empty") << u"A"_s << QString() << false;
    }

    void isCorrect()
    {
        QFETCH(QString, answer);
        QFETCH(QString, value);
        QFETCH(bool, correct);
        // Square 0 holds the answer B and square 1 the answer under test; square 0 is left empty,
        // so it must read as not correct.
        const auto game = makeGame({u"B("_s + answer + u")"_s});
        // applyRemote puts the value straight into square 1 without moving the cursor to it.
        game->applyRemote({1, value, Mark::none, false});
        QCOMPARE(game->isCorrect(1), correct);
        QVERIFY(!game->isCorrect(0));
    }

    // Autocheck marks a wrong letter at once, pencil mode sets the pencil flag, and the typed text
    // is stored in upper case, a whole rebus included.
    void typeStoresLetterAndSendsEdit_data()
    {
        QTest::addColumn<bool>("autocheck");
        QTest::addColumn<bool>("pencilMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<bool>("pencil");
        QTest::newRow("wrong, no autocheck") << false << false << u"x"_s << Mark::none << false;
        QTest::newRow("wrong, autocheck") << true << false << u"x"_s << Mark::wrong << false;
        QTest::newRow("right, autocheck") << true << false << u"a"_s << Mark::none << false;
        QTest::newRow("pencil mode") << false << true << u"x"_s << Mark::none << true;
        QTest::newRow("rebus text") << false << false << u"heart"_s << Mark::none << false;
    }

    void typeStoresLetterAndSendsEdit()
    {
        QFETCH(bool, autocheck);
        QFETCH(bool, pencilMode);
        QFETCH(QString, typed);
        QFETCH(Mark, mark);
        QFETCH(bool, pencil);
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        game->setAutocheck(autocheck);
        game->setPencilMode(pencilMode);
        QSignalSpy spy(game.get(), &Game::changed);

        // One keystroke gives exactly one stored value, one edit carrying that value, mark and
        // flag, one changed signal, and a step of the cursor to square 1.
        game->type(typed);
        const QString stored = typed.toUpper();
        QCOMPARE(game->fill().at(0), stored);
        QCOMPARE(game->marks().at(0), mark);
        QCOMPARE(game->pencil().at(0), pencil);
        QCOMPARE(rec.edits, (QList<CellEdit> {{0, stored, mark, pencil}}));
        QCOMPARE(game->cursor(), 1);
        QCOMPARE(spy.count(), 1);
    }

    // Every way a text reaches a square goes through the same check, so nothing is stored that a
    // progress file or another player would refuse.
    void squaresRefuseWhatNoSquareCanHold_data()
    {
        // Each value has a character outside A to Z and 0 to 9, or more than the ten characters
        // cellValue allows.
        QTest::addColumn<QString>("value");
        QTest::newRow("hyphen") << u"A-B"_s;
        QTest::newRow("eleven characters") << u"ABCDEFGHIJK"_s;
        QTest::newRow("space") << u"A B"_s;
        QTest::newRow("line feed") << u"\n"_s;
        QTest::newRow("accented letter") << u"\u00e9"_s;
        QTest::newRow("emoji") << u"\U0001F600"_s;
    }

    void squaresRefuseWhatNoSquareCanHold()
    {
        QFETCH(QString, value);
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QSignalSpy spy(game.get(), &Game::changed);

        // type refuses the value outright: nothing is stored, the cursor stays, and there is no
        // edit and no signal.
        game->type(value);
        QCOMPARE(patternOf(*game), u"-----"_s);
        QCOMPARE(game->cursor(), 0);
        QVERIFY(rec.edits.isEmpty());
        QCOMPARE(spy.count(), 0);

        // applyRemote refuses the same value.
        game->applyRemote({1, value, Mark::none, false});
        QCOMPARE(patternOf(*game), u"-----"_s);

        // setFill still succeeds; only the bad entry is dropped, while "a" is stored as A.
        QVERIFY(game->setFill({u"a"_s, value, QString(), QString(), QString()}));
        QCOMPARE(patternOf(*game), u"A----"_s);
    }

    // With skipFilled on, the cursor goes to the next empty square of the word. With none ahead it
    // wraps to the first empty one, as "--CDE" at 2 goes back to 0. If the keystroke fills the
    // word, it moves one square on, as "AB-DE" at 2 goes to 3. Without skipFilled it simply steps
    // one square, and at the word's end it stays.
    void typeAdvances_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("skipFilled");
        QTest::addColumn<int>("expected");
        QTest::newRow("skip: next square") << u"-----"_s << 0 << true << 1;
        QTest::newRow("skip: over filled squares") << u"-BC--"_s << 0 << true << 3;
        QTest::newRow("skip: back to first empty") << u"--CDE"_s << 2 << true << 0;
        QTest::newRow("skip: word full, one on") << u"AB-DE"_s << 2 << true << 3;
        QTest::newRow("skip: word full, last stays") << u"ABCD-"_s << 4 << true << 4;
        QTest::newRow("no skip: onto filled square") << u"-B---"_s << 0 << false << 1;
        QTest::newRow("no skip: last stays") << u"-----"_s << 4 << false << 4;
    }

    void typeAdvances()
    {
        QFETCH(QString, fill);
        QFETCH(int, cursor);
        QFETCH(bool, skipFilled);
        QFETCH(int, expected);
        const auto game = rowGame();
        QVERIFY(game->setFill(cellsOf(fill)));
        QVERIFY(game->setCursor(cursor));
        game->setSkipFilled(skipFilled);
        game->type(u"z"_s);
        QCOMPARE(game->cursor(), expected);
    }

    void typeOnRevealedSquareOnlyMoves()
    {
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QVERIFY(game->setCursor(1));
        game->reveal(Scope::square);
        // Revealing a square leaves the cursor where it was.
        QCOMPARE(game->cursor(), 1);
        rec.edits.clear();
        QSignalSpy spy(game.get(), &Game::changed);

        // Typing over a revealed square keeps its letter and mark and only moves the cursor. That
        // is one changed signal, but no edit to send.
        game->type(u"z"_s);
        QCOMPARE(patternOf(*game), u"-B---"_s);
        QCOMPARE(game->marks().at(1), Mark::revealed);
        QCOMPARE(game->cursor(), 2);
        QVERIFY(rec.edits.isEmpty());
        QCOMPARE(spy.count(), 1);
    }

    // On a filled square, backspace clears it and stays. On an empty one, it moves back and clears
    // the previous square, but a revealed previous square is only moved onto. A revealed square
    // under the cursor is not cleared; the cursor goes back to clear the one before it. On an
    // empty first square nothing happens.
    void backspace_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("revealed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("expectedFill");
        QTest::addColumn<int>("expectedCursor");
        QTest::newRow("clears cursor square") << u"ABC--"_s << -1 << 2 << u"AB---"_s << 2;
        QTest::newRow("empty: clears previous") << u"AB---"_s << -1 << 2 << u"A----"_s << 1;
        QTest::newRow("empty first square") << u"-B---"_s << -1 << 0 << u"-B---"_s << 0;
        QTest::newRow("previous revealed stays") << u"AB---"_s << 1 << 2 << u"AB---"_s << 1;
        QTest::newRow("revealed cursor square") << u"AB---"_s << 1 << 1 << u"-B---"_s << 0;
    }

    void backspace()
    {
        QFETCH(QString, fill);
        QFETCH(int, revealed);
        QFETCH(int, cursor);
        QFETCH(QString, expectedFill);
        QFETCH(int, expectedCursor);
        const auto game = rowGame();
        QVERIFY(game->setFill(cellsOf(fill)));
        QList<Mark> marks(5, Mark::none);
        if (revealed >= 0)
            marks[revealed] = Mark::revealed;
        QVERIFY(game->setMarks(marks));
        QVERIFY(game->setCursor(cursor));
        QSignalSpy spy(game.get(), &Game::changed);

        game->backspace();
        QCOMPARE(patternOf(*game), expectedFill);
        QCOMPARE(game->cursor(), expectedCursor);
        // Marks never change in any row, so the revealed mark survives backspace.
        QCOMPARE(game->marks(), marks);
        // Every row expects one changed signal, even the row where nothing moves or clears.
        QCOMPARE(spy.count(), 1);
    }

    void solvedGameRefusesEdits()
    {
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QVERIFY(game->setFill(cellsOf(u"ABCD-"_s)));
        QVERIFY(game->setCursor(4));
        // This keystroke completes the grid correctly, which fires onSolved once.
        game->type(u"e"_s);
        QVERIFY(game->solved());
        QCOMPARE(rec.solved, 1);
        rec.edits.clear();
        QSignalSpy spy(game.get(), &Game::changed);

        // Once solved, typing, backspace, clearing and unsure toggles are all refused without a
        // signal or edit.
        game->type(u"x"_s);
        game->backspace();
        game->clearSquare();
        game->toggleUnsure(0);
        QCOMPARE(patternOf(*game), u"ABCDE"_s);
        QCOMPARE(game->pencil(), QList<bool>(5, false));
        QVERIFY(rec.edits.isEmpty());
        QCOMPARE(spy.count(), 0);

        // Moving is still allowed after solving and notifies; a column step of -1 goes from 4 to
        // 3.
        game->move(0, -1);
        QCOMPARE(game->cursor(), 3);
        QCOMPARE(spy.count(), 1);
    }

    void filledWrongOncePerFullGrid()
    {
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QVERIFY(game->setFill(cellsOf(u"XBCD-"_s)));
        QVERIFY(game->setCursor(4));

        // The keystroke fills the grid while square 0 still holds a wrong X, so filledWrong fires.
        game->type(u"e"_s);
        QCOMPARE(rec.filledWrong, 1);
        QVERIFY(game->setCursor(1));
        // The grid stays full and wrong, so there is no second report.
        game->type(u"q"_s);
        QCOMPARE(rec.filledWrong, 1);

        QVERIFY(game->setCursor(2));
        // Emptying a square and filling it again makes the grid full once more, which is reported
        // again.
        game->clearSquare();
        game->type(u"c"_s);
        QCOMPARE(rec.filledWrong, 2);

        QVERIFY(game->setCursor(0));
        game->type(u"a"_s);
        QVERIFY(game->setCursor(1));
        game->type(u"b"_s);
        // Fixing squares 0 and 1 solves the puzzle, and solving does not count as filling it
        // wrong.
        QVERIFY(game->solved());
        QCOMPARE(rec.solved, 1);
        QCOMPARE(rec.filledWrong, 2);
    }

    void solvingStopsTheClockForGood()
    {
        const auto game = crossGame();
        Recorder rec;
        rec.attach(*game);
        qint64 ms = 50'000;
        // An injected millisecond clock makes elapsed time exact. 3500 ms later it reads 3 whole
        // seconds.
        game->setTimeSource([&ms] { return ms; });
        QVERIFY(game->setFill(cellsOf(u"CATO.AWR-"_s)));
        QVERIFY(game->setCursor(8));
        game->startTimer();
        ms += 3'500;

        game->type(u"y"_s);
        QVERIFY(game->solved());
        QCOMPARE(rec.solved, 1);
        QVERIFY(!game->clockRunning());
        QCOMPARE(game->elapsedSeconds(), 3);
        ms += 10'000;
        // startTimer after solving is ignored, so the extra 10 s never count.
        game->startTimer();
        QVERIFY(!game->clockRunning());
        QCOMPARE(game->elapsedSeconds(), 3);
    }

    // Wrong squares expected per scope. Square 5 is empty, and empty is not wrong. At square 3
    // there is no across word, so word scope checks 1 Down (0, 3, 6). Puzzle scope skips the
    // revealed square 8 even though its X is wrong.
    void check_data()
    {
        QTest::addColumn<Scope>("scope");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QList<int>>("wrong");
        QTest::newRow("correct square") << Scope::square << 0 << QList<int> {};
        QTest::newRow("empty square") << Scope::square << 5 << QList<int> {};
        QTest::newRow("wrong square") << Scope::square << 1 << QList<int> {1};
        QTest::newRow("across word") << Scope::word << 0 << QList<int> {1};
        QTest::newRow("down word only") << Scope::word << 3 << QList<int> {3};
        QTest::newRow("puzzle") << Scope::puzzle << 0 << QList<int> {1, 3, 7};
    }

    void check()
    {
        QFETCH(Scope, scope);
        QFETCH(int, cursor);
        QFETCH(QList<int>, wrong);
        const auto game = crossGame();
        Recorder rec;
        rec.attach(*game);
        // Wrong: 1, 3 (pencilled), 7; revealed 8 holds a wrong letter from another player.
        const QStringList fill = cellsOf(u"CXTZ.-WQX"_s);
        QVERIFY(game->setFill(fill));
        QVERIFY(game->setPencil({false, false, false, true, false, false, false, false, false}));
        game->applyRemote({8, u"X"_s, Mark::revealed, false});
        QVERIFY(game->setCursor(cursor));
        QSignalSpy spy(game.get(), &Game::changed);

        QCOMPARE(game->check(scope), int(wrong.size()));
        // A whole check, however many squares it marks, sends one changed signal.
        QCOMPARE(spy.count(), 1);
        QList<CellEdit> expectedEdits;
        for (int i = 0; i < 9; ++i) {
            // Each wrong square gets the wrong mark, square 8 keeps revealed, and all others stay
            // unmarked.
            const Mark expected = wrong.contains(i) ? Mark::wrong
                : i == 8                            ? Mark::revealed
                                                    : Mark::none;
            QCOMPARE(game->marks().at(i), expected);
            if (wrong.contains(i))
                expectedEdits.append({i, fill.at(i), Mark::wrong, i == 3});
        }
        QCOMPARE(game->fill(), fill);
        QCOMPARE(game->pencil().at(3), true);
        QCOMPARE(rec.edits, expectedEdits);

        // Checking again returns the same count, so squares already marked wrong are still
        // counted.
        QCOMPARE(game->check(scope), int(wrong.size()));
    }

    void revealWordCompletesPuzzle()
    {
        const auto game = crossGame();
        Recorder rec;
        rec.attach(*game);
        qint64 ms = 0;
        game->setTimeSource([&ms] { return ms; });
        QVERIFY(game->setFill(cellsOf(u"CXTO.AWRY"_s)));
        QVERIFY(game->setPencil({false, true, false, false, false, false, false, false, false}));
        QVERIFY(game->setCursor(1));
        QCOMPARE(game->check(Scope::square), 1);
        QVERIFY(game->setCursor(0));
        game->startTimer();
        ms += 2'000;
        rec.edits.clear();
        QSignalSpy spy(game.get(), &Game::changed);

        // Only square 1, wrong and pencilled, is replaced. It gets the answer and the revealed
        // mark and loses its pencil flag, while the correct squares 0 and 2 are left unmarked and
        // send no edit. This completes the puzzle, which stops the clock at 2 s, all within one
        // signal.
        game->reveal(Scope::word);
        QCOMPARE(rec.edits, (QList<CellEdit> {{1, u"A"_s, Mark::revealed, false}}));
        QCOMPARE(patternOf(*game), u"CATO.AWRY"_s);
        QCOMPARE(game->marks().at(0), Mark::none);
        QCOMPARE(game->marks().at(2), Mark::none);
        QCOMPARE(game->pencil().at(1), false);
        QVERIFY(game->solved());
        QCOMPARE(rec.solved, 1);
        QVERIFY(!game->clockRunning());
        QCOMPARE(game->elapsedSeconds(), 2);
        QCOMPARE(spy.count(), 1);
    }

    void revealKeepsRebusFirstLetter()
    {
        const auto game = makeGame({u"A(HEART)B"_s});
        QVERIFY(game->setFill({QString(), u"H"_s, u"Q"_s}));
        // The H in the rebus square already counts as correct, so it is left as H and unmarked.
        // The empty square and the wrong Q get their answers and the revealed mark.
        game->reveal(Scope::puzzle);
        QCOMPARE(game->fill(), (QStringList {u"A"_s, u"H"_s, u"B"_s}));
        QCOMPARE(game->marks(), (QList<Mark> {Mark::revealed, Mark::none, Mark::revealed}));
        QVERIFY(game->solved());
    }

    void nextWord_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("skipFilled");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("expectedCursor");
        QTest::addColumn<bool>("expectedAcross");
        // Word order: 1A (0 1 2), 3A (6 7 8), 1D (0 3 6), 2D (2 5 8).
        QTest::newRow("next word") << u"----.----"_s << 0 << true << true << false << 6 << true;
        QTest::newRow("first empty square")
            << u"----.-W--"_s << 0 << true << true << false << 7 << true;
        QTest::newRow("skips filled word")
            << u"----.-WRY"_s << 0 << true << true << false << 0 << false;
        QTest::newRow("takes filled word without skip")
            << u"----.-WRY"_s << 0 << true << false << false << 6 << true;
        QTest::newRow("backwards wraps")
            << u"----.----"_s << 0 << true << true << true << 2 << false;
        QTest::newRow("forwards wraps")
            << u"----.----"_s << 5 << false << true << false << 0 << true;
        QTest::newRow("all filled: current word")
            << u"CATO.AWRY"_s << 7 << true << true << false << 6 << true;
    }

    void nextWord()
    {
        QFETCH(QString, fill);
        QFETCH(int, cursor);
        QFETCH(bool, across);
        QFETCH(bool, skipFilled);
        QFETCH(bool, backwards);
        QFETCH(int, expectedCursor);
        QFETCH(bool, expectedAcross);
        const auto game = crossGame();
        QVERIFY(game->setFill(cellsOf(fill)));
        QVERIFY(game->setCursor(cursor));
        game->setAcross(across);
        game->setSkipFilled(skipFilled);
        QSignalSpy spy(game.get(), &Game::changed);

        game->nextWord(backwards);
        QCOMPARE(game->cursor(), expectedCursor);
        QCOMPARE(game->across(), expectedAcross);
        // Every row expects exactly one changed signal.
        QCOMPARE(spy.count(), 1);
    }

    void move_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("rowStep");
        QTest::addColumn<int>("columnStep");
        QTest::addColumn<int>("expectedCursor");
        QTest::addColumn<bool>("expectedAcross");
        QTest::addColumn<bool>("notified");
        // A step across the current direction first turns, if the square has a word that way,
        // without moving. Otherwise the cursor moves, jumping the block. It turns to down when it
        // lands where there is no across word, as 3 going right lands on 5. A step off the grid
        // does nothing and sends no signal.
        QTest::newRow("turns first") << 0 << true << 1 << 0 << 0 << false << true;
        QTest::newRow("then moves") << 0 << false << 1 << 0 << 3 << false << true;
        QTest::newRow("no word to turn to: moves over block")
            << 1 << true << 1 << 0 << 7 << true << true;
        QTest::newRow("lands without across word") << 3 << true << 0 << 1 << 5 << false << true;
        QTest::newRow("off the top") << 0 << false << -1 << 0 << 0 << false << false;
        QTest::newRow("off the left") << 0 << true << 0 << -1 << 0 << true << false;
        QTest::newRow("leftwards over block") << 5 << true << 0 << -1 << 3 << false << true;
    }

    void move()
    {
        QFETCH(int, cursor);
        QFETCH(bool, across);
        QFETCH(int, rowStep);
        QFETCH(int, columnStep);
        QFETCH(int, expectedCursor);
        QFETCH(bool, expectedAcross);
        QFETCH(bool, notified);
        const auto game = crossGame();
        QVERIFY(game->setCursor(cursor));
        game->setAcross(across);
        QSignalSpy spy(game.get(), &Game::changed);

        game->move(rowStep, columnStep);
        QCOMPARE(game->cursor(), expectedCursor);
        QCOMPARE(game->across(), expectedAcross);
        QCOMPARE(spy.count(), notified ? 1 : 0);
    }

    void selectCell_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("expectedCursor");
        QTest::addColumn<bool>("expectedAcross");
        QTest::addColumn<bool>("notified");
        // Another square keeps the direction unless it has no word that way. A block or a square
        // outside the grid is ignored, with no signal. Picking the cursor's own square again turns
        // it, but square 1 has only an across word, so nothing changes and nothing is sent.
        QTest::newRow("other square") << 0 << true << 8 << 8 << true << true;
        QTest::newRow("square without across word") << 0 << true << 3 << 3 << false << true;
        QTest::newRow("block") << 0 << true << 4 << 0 << true << false;
        QTest::newRow("outside the grid") << 0 << true << 9 << 0 << true << false;
        QTest::newRow("again: turns") << 0 << true << 0 << 0 << false << true;
        QTest::newRow("again: only across word") << 1 << true << 1 << 1 << true << false;
    }

    void selectCell()
    {
        QFETCH(int, cursor);
        QFETCH(bool, across);
        QFETCH(int, target);
        QFETCH(int, expectedCursor);
        QFETCH(bool, expectedAcross);
        QFETCH(bool, notified);
        const auto game = crossGame();
        QVERIFY(game->setCursor(cursor));
        game->setAcross(across);
        QSignalSpy spy(game.get(), &Game::changed);

        game->selectCell(target);
        QCOMPARE(game->cursor(), expectedCursor);
        QCOMPARE(game->across(), expectedAcross);
        QCOMPARE(spy.count(), notified ? 1 : 0);
    }

    void selectWordGoesToFirstEmptySquare()
    {
        const auto game = crossGame();
        QSignalSpy spy(game.get(), &Game::changed);
        QVERIFY(game->setFill(cellsOf(u"--T-.----"_s)));
        const Word down2 = game->downWords().at(1);

        // 2 Down is squares 2, 5 and 8 with 2 already filled, so the cursor lands on 5 going down.
        game->selectWord(down2);
        QCOMPARE(game->cursor(), 5);
        QVERIFY(!game->across());
        QVERIFY(game->setFill(cellsOf(u"--T-.A--Y"_s)));
        // 3 Across is 6, 7 and 8 with only 8 filled, so it lands on 6 going across.
        game->selectWord(game->acrossWords().at(1));
        QCOMPARE(game->cursor(), 6);
        QVERIFY(game->across());
        QCOMPARE(spy.count(), 2);

        // A made-up word the grid does not have is ignored: the cursor does not move and no signal
        // is sent.
        game->selectWord({9, true, {3, 4, 5}, {}});
        QCOMPARE(game->cursor(), 6);
        QCOMPARE(spy.count(), 2);
    }

    void toggleUnsure()
    {
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QVERIFY(game->setFill(cellsOf(u"AB---"_s)));
        QVERIFY(game->setMarks({Mark::none, Mark::revealed, Mark::none, Mark::none, Mark::none}));
        QSignalSpy spy(game.get(), &Game::changed);

        // Toggling flips the pencil flag on a filled square and sends it as an edit with the
        // square's value and mark.
        game->toggleUnsure(0);
        QCOMPARE(game->pencil().at(0), true);
        QCOMPARE(rec.edits, (QList<CellEdit> {{0, u"A"_s, Mark::none, true}}));
        game->toggleUnsure(0);
        QCOMPARE(game->pencil().at(0), false);
        QCOMPARE(spy.count(), 2);

        // The revealed square 1, the empty square 2 and the index -1 are all ignored, with no
        // flag, edit or signal.
        game->toggleUnsure(1);
        game->toggleUnsure(2);
        game->toggleUnsure(-1);
        QCOMPARE(game->pencil(), QList<bool>(5, false));
        QCOMPARE(rec.edits.size(), 2);
        QCOMPARE(spy.count(), 2);
    }

    void applyRemoteDoesNotEcho()
    {
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QSignalSpy spy(game.get(), &Game::changed);

        // A remote edit stores value, mark and pencil and emits changed, but never goes back out
        // through the local-edit callback.
        game->applyRemote({0, u"Q"_s, Mark::wrong, true});
        QCOMPARE(game->fill().at(0), u"Q"_s);
        QCOMPARE(game->marks().at(0), Mark::wrong);
        QCOMPARE(game->pencil().at(0), true);
        // A pencil flag on an empty square is dropped.
        game->applyRemote({1, QString(), Mark::none, true});
        QCOMPARE(game->pencil().at(1), false);
        QCOMPARE(spy.count(), 2);

        // Remote edits apply over revealed squares and complete the puzzle like local ones.
        QVERIFY(game->setCursor(2));
        game->reveal(Scope::square);
        // A remote edit can clear a revealed square, mark and all.
        game->applyRemote({2, QString(), Mark::none, false});
        QCOMPARE(game->marks().at(2), Mark::none);
        QVERIFY(game->setFill(cellsOf(u"ABCD-"_s)));
        rec.edits.clear();
        // A remote edit that completes the grid fires onSolved just as a local one does.
        game->applyRemote({4, u"E"_s, Mark::none, false});
        QVERIFY(game->solved());
        QCOMPARE(rec.solved, 1);
        QVERIFY(rec.edits.isEmpty());
    }

    void progressCountsOpenSquares()
    {
        const auto game = crossGame();
        QCOMPARE(game->progress(), 0.0);
        // The X sits on the block, so it is not stored, leaving 3 filled of 8 white squares, or
        // 0.375.
        QVERIFY(game->setFill(cellsOf(u"CAT-X----"_s)));
        QCOMPARE(game->filledCount(), 3);
        QCOMPARE(game->progress(), 3.0 / 8.0);
        QVERIFY(game->wordFilled(game->acrossWords().at(0)));
        QVERIFY(!game->wordFilled(game->downWords().at(0)));
    }

    void restoreSettersKeepInvariants()
    {
        const auto game = crossGame();
        // A list of the wrong length is refused and leaves the game as it was.
        QVERIFY(!game->setFill(cellsOf(u"CAT"_s)));
        QVERIFY(!game->setMarks({Mark::wrong}));
        QVERIFY(!game->setPencil({true}));
        QCOMPARE(game->filledCount(), 0);

        // Pencil flags only stay on filled white squares, so on an empty grid all nine are
        // dropped.
        QVERIFY(game->setPencil(QList<bool>(9, true)));
        QCOMPARE(game->pencil(), QList<bool>(9, false));
        QVERIFY(game->setFill(cellsOf(u"CATOXAWRY"_s)));
        QCOMPARE(game->fill().at(4), QString());
        QVERIFY(game->setPencil(QList<bool>(9, true)));
        QVERIFY(!game->pencil().at(4));
        // Emptying square 0 also drops its pencil flag, while the still filled squares keep
        // theirs.
        QVERIFY(game->setFill(cellsOf(u"-ATO.AWRY"_s)));
        QVERIFY(!game->pencil().at(0));
        QVERIFY(game->pencil().at(1));

        // The cursor cannot be put on the block or past the grid, and it stays at 0.
        QVERIFY(!game->setCursor(4));
        QVERIFY(!game->setCursor(9));
        QCOMPARE(game->cursor(), 0);
    }

    void clockCountsInjectedTime()
    {
        const auto game = rowGame();
        qint64 ms = 1'000'000;
        game->setTimeSource([&ms] { return ms; });
        game->startTimer();
        QVERIFY(game->clockRunning());
        // Elapsed time is rounded down to whole seconds: 2999 ms reads 2.
        ms += 2'999;
        QCOMPARE(game->elapsedSeconds(), 2);

        game->stopTimer();
        ms += 60'000;
        QCOMPARE(game->elapsedSeconds(), 2);

        // This reads 3, not 4, so the 999 ms left over when the clock stopped were not carried
        // into the next run.
        game->startTimer();
        ms += 1'500;
        QCOMPARE(game->elapsedSeconds(), 3);
        // Setting the time while the clock runs restarts the count from 100, so 1000 ms later it
        // reads 101.
        game->setElapsedSeconds(100);
        QCOMPARE(game->elapsedSeconds(), 100);
        ms += 1'000;
        QCOMPARE(game->elapsedSeconds(), 101);

        // A new source keeps the time counted so far.
        qint64 other = 0;
        // Changing the source keeps the 101 s counted so far and measures from the new source's
        // current value.
        game->setTimeSource([&other] { return other; });
        QCOMPARE(game->elapsedSeconds(), 101);
        other += 2'000;
        QCOMPARE(game->elapsedSeconds(), 103);
    }

    void clockTicks()
    {
        const auto game = rowGame();
        QSignalSpy spy(game.get(), &Game::ticksChanged);
        game->startTimer();
        // This uses the real timer: QTRY_COMPARE keeps the event loop running until the first
        // tick, and ticksChanged fires once for it.
        QTRY_COMPARE(game->ticks(), 1);
        QCOMPARE(spy.count(), 1);
    }

    void disposeDetachesEverything()
    {
        const auto game = rowGame();
        Recorder rec;
        rec.attach(*game);
        QSignalSpy spy(game.get(), &Game::changed);
        game->startTimer();

        // dispose stops the clock and detaches both the signal and the callbacks. The game itself
        // still edits and solves, but nobody hears about it.
        game->dispose();
        QVERIFY(!game->clockRunning());
        QVERIFY(game->setFill(cellsOf(u"ABCD-"_s)));
        QVERIFY(game->setCursor(4));
        game->type(u"e"_s);
        QVERIFY(game->solved());
        QCOMPARE(spy.count(), 0);
        QVERIFY(rec.edits.isEmpty());
        QCOMPARE(rec.solved, 0);

        const auto fresh = rowGame();
        // A disposed game refuses to start its clock at all.
        fresh->dispose();
        fresh->startTimer();
        QVERIFY(!fresh->clockRunning());
    }

    void cellValue_data()
    {
        // Empty text and up to ten letters or digits are accepted, in upper case. Anything longer,
        // any other character, a number or a null value gives no value, shown here as an invalid
        // expected QVariant.
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("empty") << QVariant(QString()) << QVariant(QString());
        QTest::newRow("letters and digits") << QVariant(u"ABC123"_s) << QVariant(u"ABC123"_s);
        QTest::newRow("lower case") << QVariant(u"abc"_s) << QVariant(u"ABC"_s);
        QTest::newRow("ten characters") << QVariant(u"abcdefghij"_s) << QVariant(u"ABCDEFGHIJ"_s);
        QTest::newRow("eleven characters") << QVariant(u"ABCDEFGHIJK"_s) << QVariant();
        QTest::newRow("hyphen") << QVariant(u"A-B"_s) << QVariant();
        QTest::newRow("space") << QVariant(u"A B"_s) << QVariant();
        QTest::newRow("trailing line feed") << QVariant(u"ABC\n"_s) << QVariant();
        QTest::newRow("accented letter") << QVariant(u"\u00c9"_s) << QVariant();
        QTest::newRow("number") << QVariant(7) << QVariant();
        QTest::newRow("null") << QVariant() << QVariant();
    }

    void cellValue()
    {
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        // An invalid expected QVariant stands for nullopt.
        const std::optional<QString> want =
            expected.isValid() ? std::optional(expected.toString()) : std::nullopt;
        QCOMPARE(tessarine::cellValue(input), want);

        // The same inputs go through the JSON overload: a string becomes a JSON string and an int
        // a JSON number. A default-constructed ordered_json is null, which covers the null row.
        nlohmann::ordered_json json;
        if (input.typeId() == QMetaType::QString)
            json = input.toString().toStdString();
        else if (input.typeId() == QMetaType::Int)
            json = input.toInt();
        QCOMPARE(tessarine::cellValue(json), want);
    }
};

// QTEST_GUILESS_MAIN sets up a QCoreApplication, whose event loop QTRY_COMPARE in clockTicks
// relies on.
QTEST_GUILESS_MAIN(TestGame)
#include "tst_game.moc"
