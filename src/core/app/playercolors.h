#pragma once

#include <QtGlobal>
#include <array>

namespace tessarine {

/// The eight player colours (opaque ARGB). Every screen that shows a player uses this list.
inline constexpr std::array<quint32, 8> PlayerColors {
    0xFF4F46E5, 0xFFDB2777, 0xFF0D9488, 0xFFD97706, 0xFF0284C7, 0xFF7C3AED, 0xFF16A34A, 0xFFDC2626};

/// A player's colour by their colour number: the number modulo 8, never negative.
[[nodiscard]] constexpr quint32 playerColor(int number)
{
    return PlayerColors[size_t(((number % 8) + 8) % 8)];
}

} // namespace tessarine
