#pragma once
// What a screen reader says of the grid, built from the game alone so that the screen and its
// tests agree on every word.

#include <QString>

namespace tessarine {

class Game;
struct Word;

/// "3 Across, Fallen angel, 5 letters: A, blank, blank, E, blank"; empty without a word.
[[nodiscard]] QString spokenWord(const Game &game, const Word *word);

/// "3 Across, Fallen angel, 5 letters": the word without its letters.
[[nodiscard]] QString spokenClue(const Game &game, const Word *word);

/// "A, blank, blank, E, blank": the word's letters alone.
[[nodiscard]] QString spokenLetters(const Game &game, const Word *word);

/// "Row 2, column 5, 14, E, pencilled, marked wrong, circled": the row and column from 1, the
/// square's number when it has one, its letters or "blank", then each flag that applies. Empty
/// for a block or a square outside the grid.
[[nodiscard]] QString spokenSquare(const Game &game, int square);

/// "1 hour 2 minutes 5 seconds", "0 seconds": a clock read out rather than shown.
[[nodiscard]] QString spokenTime(qint64 seconds);

/// "12 of 40 squares filled, 3 minutes 20 seconds", or "Solved in 3 minutes 20 seconds".
[[nodiscard]] QString spokenProgress(const Game &game);

/// What the player last heard about: compared with the game after a change to tell what is new.
struct SpokenPlace
{
    int cursor = -1;
    bool across = true;
    int wordStart = -1; ///< first square of the current word, -1 for none
    QString square; ///< spokenSquare at the cursor

    [[nodiscard]] static SpokenPlace of(const Game &game);
};

/// What to say after the game changed from `before`: a new word is read whole, a move within the
/// word reads the new square, a letter typed is echoed before the square the cursor moved on to,
/// and a change to the square under the cursor (pencil, check, reveal) reads that square. Empty
/// when nothing the player is on has changed.
[[nodiscard]] QString spokenChange(const Game &game, const SpokenPlace &before);

} // namespace tessarine
