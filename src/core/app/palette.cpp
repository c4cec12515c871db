/*
 * Holds the two fixed colour sets, hands them out by reference, and maps a stored theme name to a
 * ThemeMode. Both sets are constexpr, and a static_assert runs the opacity check on each at
 * compile time, so a transparent colour stops the build instead of reaching the screen.
 */
#include "core/app/palette.h"

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

// Designated initializers must follow the field order declared in palette.h; a field left out
// would be zero, and its alpha of zero would fail the check below.
constexpr Palette Light {
    .background = 0xFFF3F1FB,
    .card = 0xFFFFFFFF,
    .cardAlt = 0xFFFCFBFF,
    .panel = 0xFFF0EDFB,
    .ink = 0xFF1E1B2E,
    .inkSoft = 0xFF2A2740,
    .heroGradient = {0xFFFFFFFF, 0xFFF1EEFF, 0xFFE6F4FF},
    .keyboardBack = 0xFFE8E5F4,
    .keyFace = 0xFFFFFFFF,
    .clueActive = 0xFFD7E6FF,
    .clueCrossing = 0xFFF1EEFF,
    .cell = 0xFFFFFFFF,
    .block = 0xFF1E1B2E,
    .letter = 0xFF1E1B2E,
    .number = 0xFF3F3B52,
    .gridLine = 0xFF9A97AD,
    .circle = 0xFF6B6880,
    .wordHighlight = 0xFFD7E6FF,
    .cursor = 0xFFFFD449,
    .wrong = 0xFFDC2626,
    .revealed = 0xFF2563EB,
    .pencil = 0xFF8E8AA3,
    .success = 0xFF15803D,
    .successBack = 0xFFF0FDF4,
};

constexpr Palette Dark {
    .background = 0xFF141221,
    .card = 0xFF1E1B2E,
    .cardAlt = 0xFF221F33,
    .panel = 0xFF2A2740,
    .ink = 0xFFF2F0FA,
    .inkSoft = 0xFFD9D5EA,
    .heroGradient = {0xFF221F36, 0xFF261F45, 0xFF1B2A44},
    .keyboardBack = 0xFF1A1829,
    .keyFace = 0xFF2E2A44,
    .clueActive = 0xFF2B3A63,
    .clueCrossing = 0xFF2A2547,
    .cell = 0xFF26233A,
    .block = 0xFF07060C,
    .letter = 0xFFF2F0FA,
    .number = 0xFFA9A4C2,
    .gridLine = 0xFF4A4663,
    .circle = 0xFF8E8AA8,
    .wordHighlight = 0xFF2E4373,
    .cursor = 0xFF8A6A0A,
    .wrong = 0xFFF87171,
    .revealed = 0xFF7FA6FF,
    .pencil = 0xFF9E9AB8,
    .success = 0xFF4ADE80,
    .successBack = 0xFF14261C,
};

// Every colour is drawn as is, so a value that lost its alpha byte would vanish on screen.
constexpr bool allOpaque(const Palette &p)
{
    // The list must name every field of Palette; a field missing here is never checked.
    const quint32 colors[] = {p.background,
                              p.card,
                              p.cardAlt,
                              p.panel,
                              p.ink,
                              p.inkSoft,
                              p.heroGradient[0],
                              p.heroGradient[1],
                              p.heroGradient[2],
                              p.keyboardBack,
                              p.keyFace,
                              p.clueActive,
                              p.clueCrossing,
                              p.cell,
                              p.block,
                              p.letter,
                              p.number,
                              p.gridLine,
                              p.circle,
                              p.wordHighlight,
                              p.cursor,
                              p.wrong,
                              p.revealed,
                              p.pencil,
                              p.success,
                              p.successBack};
    for (const quint32 color : colors) {
        // The top byte of 0xAARRGGBB is alpha: 0x00FFFFFF shifts down to 0x00 and fails, while
        // 0xFFFFFFFF shifts to 0xFF and passes.
        if ((color >> 24) != 0xFF)
            return false;
    }
    return true;
}
static_assert(allOpaque(Light) && allOpaque(Dark));

} // namespace

// Returns a reference to static storage that stays valid for the whole run, so callers need not
// copy it.
const Palette &Palette::light()
{
    return Light;
}

const Palette &Palette::dark()
{
    return Dark;
}

// The comparison is exact and case-sensitive, so "Light" or " dark" also fall through to system.
ThemeMode themeModeNamed(const QString &name)
{
    if (name == u"light"_s)
        return ThemeMode::light;
    if (name == u"dark"_s)
        return ThemeMode::dark;
    return ThemeMode::system;
}

} // namespace tessarine
