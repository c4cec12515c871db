#pragma once

// Puzzles made up for the benchmarks, so the figures exist without the shared fixtures: a grid of
// letters with a regular block pattern, clues of ordinary length (some with quotes, dashes and
// accents, as real clues have) and, on request, a locked solution.

#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzformat.h"
#include "core/puzzle/puzwriter.h"
#include "core/puzzle/scramble.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bench {

/// The key a generated locked puzzle is scrambled with: spread over the whole search order.
inline tessarine::ScrambleKey lockKeyFor(int seed)
{
    const int number = (1000 + seed * 7919) % 10000;
    return {uint8_t(number / 1000), uint8_t(number / 100 % 10), uint8_t(number / 10 % 10),
            uint8_t(number % 10)};
}

/// Answers of a size×size grid: about one block in nine, letters from the seed.
inline QStringList generatedAnswers(int size, int seed)
{
    QStringList answers;
    answers.reserve(size * size);
    for (int i = 0; i < size * size; ++i) {
        const int r = i / size;
        const int c = i % size;
        const bool block = ((r * 3 + c * 5 + seed) % 9) == 0;
        answers.append(block ? QString() : QString(QChar(u'A' + (i * 7 + seed * 13 + r) % 26)));
    }
    return answers;
}

/// Locks Across Lite bytes whose grid holds only blocks and A–Z: the solution is scrambled with
/// `key` and the header marks it, as a locked file from a publisher is.
inline QByteArray locked(QByteArray bytes, tessarine::ScrambleKey key)
{
    using namespace tessarine;
    const PuzFile puz = PuzFile::parse(bytes);
    const auto scrambled = scrambleSolution(puz.solution, puz.width, puz.height, key);
    if (!scrambled)
        qFatal("only grids of A-Z can be locked");
    bytes.replace(puz::HeaderSize, puz.size(), scrambled->toLatin1());
    const uint16_t sum = scrambleChecksum(puz.solution, puz.width, puz.height);
    bytes[puz::ScrambledChecksumOffset] = char(sum & 0xFF);
    bytes[puz::ScrambledChecksumOffset + 1] = char(sum >> 8);
    bytes[puz::ScrambledOffset] = char(puz::ScrambledState);
    bytes[puz::ScrambledOffset + 1] = 0;
    return bytes;
}

/// A whole .puz file of a size×size grid.
inline QByteArray generatedPuz(int size, int seed, bool lock = false)
{
    using namespace tessarine;
    const QStringList answers = generatedAnswers(size, seed);
    QList<bool> blocks;
    for (const QString &a : answers)
        blocks.append(a.isEmpty());
    const GridStarts starts = numberGrid(blocks, size, size);
    static const QStringList shapes {
        QStringLiteral("Clue %1 of puzzle %2, of an ordinary length"),
        QStringLiteral("\u201CQuoted\u201D words, for %1 (%2)"),
        QStringLiteral("Caf\u00E9 owner\u2019s \"special\" \u2014 %1-%2"),
        QStringLiteral("Short: %1/%2"),
    };
    QStringList clues;
    int k = 0;
    for (int i = 0; i < size * size; ++i) {
        for (const bool starts1 : {starts.startsAcross.at(i), starts.startsDown.at(i)}) {
            if (starts1)
                clues.append(shapes.at((k + seed) % shapes.size()).arg(k).arg(seed));
            k += starts1 ? 1 : 0;
        }
    }
    QList<bool> circles(size * size, false);
    if (seed % 4 == 0)
        circles[size + 1] = true;
    const QString notes =
        seed % 5 == 0 ? QStringLiteral("A note on puzzle %1.").arg(seed) : QString();
    const QByteArray bytes = writePuz(answers, QStringLiteral("Setter %1").arg(seed % 40), circles,
                                      clues, QStringLiteral("\u00A9 2024 The Bench Times"), size,
                                      notes, QStringLiteral("Puzzle %1").arg(seed), size);
    return lock ? locked(bytes, lockKeyFor(seed)) : bytes;
}

} // namespace bench
