/*
 * Builds the fixed word layout of a grid and validates square values that come from outside.
 * layOutWords takes each entry the puzzle reports, in the puzzle's order, and records the entry's
 * squares and, for every square, the index of its word in the across or down list. The three
 * cellValue overloads reduce QVariant and JSON input to the single text check.
 */
#include "core/game/gametypes.h"

#include <nlohmann/json.hpp>

namespace tessarine {

namespace {

constexpr qsizetype MaxCellLength = 10;

} // namespace

QString Word::label() const
{
    return QString::number(number) + (across ? u'A' : u'D');
}

WordLayout layOutWords(const PuzFile &puz)
{
    const int n = puz.size();
    const int width = puz.width;
    WordLayout l;
    l.acrossOf = QList<int>(n, -1);
    l.downOf = QList<int>(n, -1);
    l.numbers = puz.forEachEntry([&](int start, int number, bool across, const QString &clue) {
        // Across words advance one square at a time and down words one row at a time, so with
        // width 15 a down word of length 4 starting at square 3 covers 3, 18, 33 and 48.
        const int step = across ? 1 : width;
        const int length = puz.entryLength(start, across);
        QList<Word> &words = across ? l.acrossWords : l.downWords;
        QList<int> &wordOf = across ? l.acrossOf : l.downOf;
        Word word {number, across, QList<int>(length), clue};
        for (int k = 0; k < length; ++k) {
            word.cells[k] = start + k * step;
            // The index is taken before the append below, so words.size() is the position this
            // word is about to get.
            wordOf[start + k * step] = int(words.size());
        }
        words.append(std::move(word));
    });
    for (int i = 0; i < n; ++i) {
        if (!puz.isBlock(i))
            ++l.whiteCount;
    }
    return l;
}

std::optional<QString> cellValue(const QString &text)
{
    // Rejecting long text first keeps upper-casing cheap for oversized input.
    if (text.size() > MaxCellLength)
        return std::nullopt;
    // Checked character by character rather than with a regular expression: "$" would also
    // match before a trailing line feed.
    QString upper = text.toUpper();
    // Upper-casing can change the length of a text, so the limit is checked again on the result.
    if (upper.size() > MaxCellLength)
        return std::nullopt;
    for (const QChar ch : std::as_const(upper)) {
        if (!((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')))
            return std::nullopt;
    }
    return upper;
}

std::optional<QString> cellValue(const QVariant &value)
{
    // Only a true string passes; a number is not converted to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return cellValue(value.toString());
}

std::optional<QString> cellValue(const nlohmann::ordered_json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return cellValue(QString::fromStdString(value.get_ref<const std::string &>()));
}

} // namespace tessarine
