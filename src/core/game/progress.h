#pragma once

#include <QMap>
#include <QString>

namespace tessarine {

class Game;

/// How far one puzzle is solved, as the library lists it.
struct SolveSummary
{
    double progress = 0; ///< fraction of open squares filled, 0 to 1; 1 once solved
    int elapsed = 0; ///< whole seconds on the clock

    bool operator==(const SolveSummary &) const = default;
};

/// Saved solving state, one JSON file per puzzle named by its key, in the progress folder beside
/// the settings file.
class Progress
{
public:
    /// Writes the game's file in place of the old one; throws UserMessage when that fails.
    static void save(const Game &game, const QString &libraryId);
    /// Restores the game from its file, member by member. Stops at the first missing file, bad
    /// JSON or member of the wrong type, keeping what was already restored, and returns false.
    static bool load(Game &game);
    /// Puzzle key → summary for every readable file directly in the progress folder; the key comes
    /// from the content, and a later file wins over an earlier one with the same key.
    [[nodiscard]] static QMap<QString, SolveSummary> summaries();
    /// Deletes the puzzle's file if there is one.
    static void clear(const QString &key);
    /// Where the puzzle's file lives.
    [[nodiscard]] static QString fileOf(const QString &key);
};

} // namespace tessarine
