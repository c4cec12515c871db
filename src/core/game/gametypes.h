#pragma once

#include "core/puzzle/puzfile.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace tessarine {

/// One entry of the grid: its number, direction, squares in reading order and clue.
struct Word
{
    int number = 0;
    bool across = true;
    QList<int> cells;
    QString clue;

    /// The number followed by "A" or "D", e.g. "12A".
    [[nodiscard]] QString label() const;

    bool operator==(const Word &) const = default;
};

/// The words of a grid, fixed by its blocks and clues: across words then down words, each list in
/// number order, and for each square the index of its word in either list (-1 for none).
struct WordLayout
{
    QList<int> numbers; ///< clue number per square, 0 for none
    QList<Word> acrossWords;
    QList<Word> downWords;
    QList<int> acrossOf;
    QList<int> downOf;
    int whiteCount = 0; ///< open squares
};

/// Lays out the words of a puzzle; a Game is built on this, and what only lists the words (the
/// command-line tool) needs no more.
[[nodiscard]] WordLayout layOutWords(const PuzFile &puz);

/// What a square shows after checking and revealing. The values are stored in progress files and
/// sent between players, so they must not change.
enum class Mark { none = 0, wrong = 1, revealed = 2 };

/// The extent of a check or reveal.
enum class Scope { square, word, puzzle };

/// The new state of one square, as handed to the attached session.
struct CellEdit
{
    int index = 0;
    QString value;
    Mark mark = Mark::none;
    bool pencil = false;

    bool operator==(const CellEdit &) const = default;
};

/// Validates a square value that comes from outside (progress files, other players): a text of
/// at most 10 characters whose upper-case form is made of A–Z and 0–9 only. Returns that
/// upper-case form, or nothing. The empty text is a valid (empty) square.
[[nodiscard]] std::optional<QString> cellValue(const QString &text);
/// As above; anything but a string (a number, null, an object) yields nothing.
[[nodiscard]] std::optional<QString> cellValue(const QVariant &value);
/// As above, for a decoded JSON value.
[[nodiscard]] std::optional<QString> cellValue(const nlohmann::ordered_json &value);

} // namespace tessarine
