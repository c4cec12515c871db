#include "core/game/spoken.h"

#include "core/game/game.h"

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

QString letterOf(const Game &game, int square)
{
    const QString value = game.fill().value(square);
    return value.isEmpty() ? u"blank"_s : value;
}

} // namespace

QString spokenWord(const Game &game, const Word *word)
{
    if (!word || word->cells.isEmpty())
        return {};
    QStringList letters;
    for (const int square : word->cells)
        letters.append(letterOf(game, square));
    const qsizetype count = word->cells.size();
    return u"%1 %2, %3, %4 %5: %6"_s.arg(word->number)
        .arg(word->across ? u"Across"_s : u"Down"_s,
             word->clue.isEmpty() ? u"no clue"_s : word->clue, QString::number(count),
             count == 1 ? u"letter"_s : u"letters"_s, letters.join(u", "_s));
}

QString spokenSquare(const Game &game, int square)
{
    const int width = game.puz().width;
    if (square < 0 || square >= game.fill().size() || game.isBlack(square) || width <= 0)
        return {};
    QStringList parts {u"Row %1, column %2"_s.arg(square / width + 1).arg(square % width + 1)};
    if (const int number = game.numbers().value(square); number > 0)
        parts.append(QString::number(number));
    parts.append(letterOf(game, square));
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

} // namespace tessarine
