/*
 * Builds the sentences a screen reader speaks about the game: a word's clue and letters, one
 * square's position and state, the elapsed time and the progress. SpokenPlace records the cursor,
 * the current word and the square's description. spokenChange compares such a record with the
 * present state and speaks only what differs, so a caller takes a SpokenPlace before a move or
 * edit and passes it in afterwards.
 */
#include "core/game/spoken.h"

#include "core/game/game.h"

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

QString letterOf(const Game &game, int square)
{
    // value() yields an empty text for an index outside the list, so such a square is also spoken
    // as "blank".
    const QString value = game.fill().value(square);
    return value.isEmpty() ? u"blank"_s : value;
}

QString counted(qint64 n, const QString &one, const QString &many)
{
    // Only exactly one takes the singular: "1 letter", but "0 letters" and "3 letters".
    return u"%1 %2"_s.arg(n).arg(n == 1 ? one : many);
}

} // namespace

QString spokenClue(const Game &game, const Word *word)
{
    Q_UNUSED(game)
    if (!word || word->cells.isEmpty())
        return {};
    // For example "12 Across, Capital city, 5 letters".
    return u"%1 %2, %3, %4"_s.arg(word->number)
        .arg(word->across ? u"Across"_s : u"Down"_s,
             word->clue.isEmpty() ? u"no clue"_s : word->clue,
             counted(word->cells.size(), u"letter"_s, u"letters"_s));
}

QString spokenLetters(const Game &game, const Word *word)
{
    if (!word)
        return {};
    QStringList letters;
    for (const int square : word->cells)
        letters.append(letterOf(game, square));
    return letters.join(u", "_s);
}

QString spokenWord(const Game &game, const Word *word)
{
    const QString clue = spokenClue(game, word);
    // A missing or empty word speaks nothing, not even its letters.
    return clue.isEmpty() ? clue : clue + u": "_s + spokenLetters(game, word);
}

QString spokenSquare(const Game &game, int square)
{
    const int width = game.puz().width;
    // A width of zero or less would make the row and column division below undefined.
    if (square < 0 || square >= game.fill().size() || game.isBlack(square) || width <= 0)
        return {};
    // Row and column count from 1: with width 15, square 17 is "Row 2, column 3".
    QStringList parts {u"Row %1, column %2"_s.arg(square / width + 1).arg(square % width + 1)};
    if (const int number = game.numbers().value(square); number > 0)
        parts.append(QString::number(number));
    parts.append(letterOf(game, square));
    // A pencil flag is spoken only for a square that holds a letter.
    if (game.pencil().value(square) && !game.fill().value(square).isEmpty())
        parts.append(u"pencilled"_s);
    const Mark mark = game.marks().value(square);
    if (mark == Mark::wrong)
        parts.append(u"marked wrong"_s);
    else if (mark == Mark::revealed)
        parts.append(u"revealed"_s);
    if (game.puz().circles.value(square))
        parts.append(u"circled"_s);
    return parts.join(u", "_s);
}

QString spokenTime(qint64 seconds)
{
    // A negative time reads as "0 seconds".
    seconds = std::max<qint64>(seconds, 0);
    QStringList parts;
    if (const qint64 h = seconds / 3600; h > 0)
        parts.append(counted(h, u"hour"_s, u"hours"_s));
    if (const qint64 m = seconds / 60 % 60; m > 0)
        parts.append(counted(m, u"minute"_s, u"minutes"_s));
    // Seconds are spoken when nonzero or when nothing else was, so 3725 gives "1 hour 2 minutes 5
    // seconds", 3600 gives "1 hour" and 0 gives "0 seconds".
    if (const qint64 s = seconds % 60; s > 0 || parts.isEmpty())
        parts.append(counted(s, u"second"_s, u"seconds"_s));
    return parts.join(u' ');
}

QString spokenProgress(const Game &game)
{
    const QString time = spokenTime(game.elapsedSeconds());
    if (game.solved())
        return u"Solved in "_s + time;
    int open = 0;
    int filled = 0;
    for (int i = 0; i < game.fill().size(); ++i) {
        if (game.isBlack(i))
            continue;
        ++open;
        filled += game.fill().at(i).isEmpty() ? 0 : 1;
    }
    // For example "12 of 78 squares filled, 3 minutes".
    return u"%1 of %2 filled, %3"_s.arg(filled).arg(counted(open, u"square"_s, u"squares"_s), time);
}

SpokenPlace SpokenPlace::of(const Game &game)
{
    const Word *word = game.currentWord();
    // Without a word the direction reads as across and the word start as -1.
    return {game.cursor(), word ? word->across : true,
            word && !word->cells.isEmpty() ? word->cells.first() : -1,
            spokenSquare(game, game.cursor())};
}

QString spokenChange(const Game &game, const SpokenPlace &before)
{
    const SpokenPlace now = SpokenPlace::of(game);
    const bool moved = now.cursor != before.cursor;
    // A word is told apart by its first square together with its direction.
    const bool newWord = now.wordStart != before.wordStart || now.across != before.across;
    if (!moved && !newWord && now.square == before.square)
        return {};
    QStringList parts;
    // The square left behind changed as the cursor moved on: a letter was typed there.
    if (moved && spokenSquare(game, before.cursor) != before.square
        && !game.fill().value(before.cursor).isEmpty())
        parts.append(game.fill().value(before.cursor));
    // On entering a new word, its clue and letters come before the square's own description.
    if (newWord)
        parts.append(spokenWord(game, game.currentWord()));
    parts.append(now.square);
    // Drops empty parts, such as the description of a block, so no stray separator is spoken.
    parts.removeAll(QString());
    return parts.join(u". "_s);
}

} // namespace tessarine
