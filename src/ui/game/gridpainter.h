#pragma once

#include "core/app/palette.h"

#include <QColor>
#include <QGlyphRun>
#include <QHash>
#include <QList>

class QPainter;

namespace tessarine {

class Game;

/// Draws a game's grid in scene units, 48 per square; the view scales the painter for zoom.
/// Laid-out texts are cached, so repeated letters and numbers are laid out once per painter.
class GridPainter
{
public:
    static constexpr double Square = 48.0;

    struct Overlay
    {
        QColor ownColor;
        QHash<int, QColor> wordTints; ///< squares of other players' current words
        QHash<int, QColor> otherCursors; ///< other players' cursor squares
    };

    void paint(QPainter &painter, const Game &game, const Palette &palette,
               const Overlay &overlay = {});

    /// The size of a square's text that holds `characters` characters.
    [[nodiscard]] static double letterSize(qsizetype characters);

private:
    struct Laid
    {
        QList<QGlyphRun> runs; ///< laid out at the reference size
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };
    const Laid &laid(const QString &text, int weight);
    /// Draws text of `size` whose box (line height 1.0) has its top at `top`; horizontally either
    /// starting at `x` or centred on it.
    void drawText(QPainter &painter, const QString &text, int weight, double size,
                  const QColor &color, double x, double top, bool centred);

    QHash<QPair<QString, int>, Laid> m_cache;
};

} // namespace tessarine
