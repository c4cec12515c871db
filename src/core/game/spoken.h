#pragma once
// What a screen reader says of the grid, built from the game alone so that the screen and its
// tests agree on every word.

#include <QString>

namespace tessarine {

class Game;
struct Word;

/// "3 Across, Fallen angel, 5 letters: A, blank, blank, E, blank"; empty without a word.
[[nodiscard]] QString spokenWord(const Game &game, const Word *word);

/// "Row 2, column 5, 14, E, pencilled, marked wrong, circled": the row and column from 1, the
/// square's number when it has one, its letters or "blank", then each flag that applies. Empty
/// for a block or a square outside the grid.
[[nodiscard]] QString spokenSquare(const Game &game, int square);

} // namespace tessarine
