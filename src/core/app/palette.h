#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

namespace tessarine {

/// The colours the standard colour scheme does not carry, one set per brightness. Colours are
/// opaque ARGB values (0xAARRGGBB); the user interface wraps them in its own colour type.
struct Palette
{
    quint32 background; ///< page background of every screen; fill of text fields
    quint32 card; ///< card surface; even rows of lists
    quint32 cardAlt; ///< odd rows of lists
    quint32 panel; ///< panels and chips
    quint32 ink; ///< strong text and outlines
    quint32 inkSoft; ///< secondary text
    std::array<quint32, 3> heroGradient; ///< featured-puzzle card, top-left to bottom-right
    quint32 keyboardBack; ///< on-screen keyboard background
    quint32 keyFace; ///< face of an ordinary on-screen key
    quint32 clueActive; ///< clue list: the clue of the current word
    quint32 clueCrossing; ///< clue list: the clue of the crossing word
    quint32 cell; ///< open square
    quint32 block; ///< black square
    quint32 letter; ///< an entered letter
    quint32 number; ///< clue number in a square
    quint32 gridLine; ///< lines between squares
    quint32 circle; ///< outline of a circled square
    quint32 wordHighlight; ///< squares of the current word
    quint32 cursor; ///< the cursor square
    quint32 wrong; ///< letters marked wrong and their strike
    quint32 revealed; ///< revealed letters and their corner flag
    quint32 pencil; ///< pencilled letters
    quint32 success; ///< text of a solved state
    quint32 successBack; ///< background of a solved state

    [[nodiscard]] static const Palette &light();
    [[nodiscard]] static const Palette &dark();
};

/// How the application chooses between the light and dark themes.
enum class ThemeMode { system, light, dark };

/// "system", "light" or "dark" to its mode; any other text, the empty one included, is system.
[[nodiscard]] ThemeMode themeModeNamed(const QString &name);

} // namespace tessarine
