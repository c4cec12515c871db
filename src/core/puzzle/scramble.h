#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace tessarine {

// Locked puzzles: the published scrambling of a solution's letters with a four-digit key. Only the
// letters of open squares are scrambled, read column by column.

using ScrambleKey = std::array<uint8_t, 4>; ///< the key's four decimal digits

/// The checksum of the letters as they are scrambled (column by column, blocks left out); a locked
/// file stores this value for its real solution.
[[nodiscard]] uint16_t scrambleChecksum(const QString &solution, int width, int height);

/// Scrambles a solution with a key; none when the grid holds anything but blocks and A–Z.
[[nodiscard]] std::optional<QString> scrambleSolution(const QString &solution, int width,
                                                      int height, ScrambleKey key);

/// Finds the key whose unscrambling of `scrambled` has the checksum `expected` and returns the real
/// solution; none when no key fits.
[[nodiscard]] std::optional<QString> unscrambleSolution(const QString &scrambled, int width,
                                                        int height, uint16_t expected);

} // namespace tessarine
