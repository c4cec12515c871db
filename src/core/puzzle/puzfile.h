#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>

namespace tessarine {

/// Clue numbers of a grid and the clue of each numbered entry.
struct Numbering
{
    QList<int> numbers; ///< one per square, 0 for none
    std::map<int, QString> across; ///< number → clue, for squares that start an across entry
    std::map<int, QString> down; ///< number → clue, for squares that start a down entry
};

/// Which squares start entries, from the blocks alone; shared by the reader and the ipuz writer so
/// that both number a grid the same way.
struct GridStarts
{
    QList<int> numbers;
    QList<bool> startsAcross;
    QList<bool> startsDown;
};
[[nodiscard]] GridStarts numberGrid(const QList<bool> &blocks, int width, int height);

/// The immutable puzzle record every part of the application shares. Squares are addressed by
/// row × width + column.
struct PuzFile
{
    int width = 0;
    int height = 0;
    QString solution; ///< width×height characters; "." is a block
    QString title;
    QString author;
    QString copyright;
    QStringList clues;
    QString notes;
    QList<bool> circles;
    QStringList answers; ///< per square: "" for a block, else the full upper-case answer
    QString identity; ///< what `key` is computed from

    /// What parse() does with a locked (scrambled) solution. Finding its key is the dearest part
    /// of reading such a file, and only what shows or checks the letters needs them; the key and
    /// the texts are the same either way.
    enum class LockedSolution { unlock, keepScrambled };

    /// Reads the bytes of an Across Lite file; throws FormatError with the refusal's sentence.
    [[nodiscard]] static PuzFile parse(QByteArrayView bytes,
                                       LockedSolution locked = LockedSolution::unlock);

    [[nodiscard]] Numbering number() const;

    /// Walks the entries in clue order, calling entry(square, number, across, clue) for each: row
    /// by row from the top, an across entry before the down entry of the same square, the clues
    /// taken in file order (empty once they run out, surplus ones unused). Returns the clue number
    /// of every square, 0 for none. number() and the game's words are both built on this.
    template<typename EntryFunction>
    QList<int> forEachEntry(EntryFunction &&entry) const;

    /// 16 lower-case hex digits: FNV-1a 64 over the UTF-16 code units of `identity`.
    [[nodiscard]] QString key() const;

    /// How many squares the entry that starts at `start` has: up to the square before a block or
    /// the grid's edge.
    [[nodiscard]] int entryLength(int start, bool across) const
    {
        const int step = across ? 1 : width;
        const int end = across ? start - start % width + width : size();
        int length = 0;
        while (start + length * step < end && !isBlock(start + length * step))
            ++length;
        return length;
    }

    [[nodiscard]] int size() const { return width * height; }
    [[nodiscard]] bool isBlock(int i) const { return solution.at(i) == u'.'; }
};

template<typename EntryFunction>
QList<int> PuzFile::forEachEntry(EntryFunction &&entry) const
{
    const int n = size();
    QList<bool> blocks(n);
    for (int i = 0; i < n; ++i)
        blocks[i] = isBlock(i);
    GridStarts g = numberGrid(blocks, width, height);
    static const QString none;
    qsizetype nextClue = 0;
    const auto takeClue = [&]() -> const QString & {
        return nextClue < clues.size() ? clues.at(nextClue++) : none;
    };
    for (int i = 0; i < n; ++i) {
        if (g.startsAcross.at(i))
            entry(i, g.numbers.at(i), true, takeClue());
        if (g.startsDown.at(i))
            entry(i, g.numbers.at(i), false, takeClue());
    }
    return std::move(g.numbers);
}

/// FNV-1a 64 over UTF-16 code units, as 16 lower-case hex digits.
[[nodiscard]] QString fnv1aKey(QStringView text);

} // namespace tessarine
