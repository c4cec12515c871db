/*
 * Paints a game's grid into a QPainter in scene units. Squares are drawn in index order, then
 * other players' cursor frames, then the grid lines and the outer border, so the lines sit over
 * every background. Text is laid out once at a 100-pixel reference size and cached by text and
 * weight. drawText scales the cached glyph runs to any requested size, so one cache entry serves
 * every zoom. Palette colours are ARGB integers that rgb() converts.
 */
#include "ui/game/gridpainter.h"

#include "core/game/game.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tessarine {

namespace {

constexpr double ReferenceSize = 100.0;
constexpr double LetterSize = 27.84;
constexpr double LetterCentre = 29.76;
constexpr double NumberSize = 12.0;

QColor rgb(quint32 argb)
{
    return QColor::fromRgba(argb);
}

QColor blend(const QColor &over, double opacity, const QColor &under)
{
    // Each channel is mixed linearly and the alpha is dropped, so the result is opaque. For
    // example, an over channel of 1.0 on an under channel of 0.0 at opacity 0.22 gives 0.22.
    const auto mix = [opacity](double a, double b) { return a * opacity + b * (1 - opacity); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())),
                            float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

} // namespace

double GridPainter::letterSize(qsizetype characters)
{
    // A single character gets the full letter size. Longer text shrinks in inverse proportion to
    // its length, with 9.6 as the floor: 3 characters give 27.84 / 1.86 ≈ 14.97, and 5 characters
    // give 8.98, which is raised to 9.6.
    if (characters <= 1)
        return LetterSize;
    return std::max(9.6, LetterSize / (0.62 * double(characters)));
}

const GridPainter::Laid &GridPainter::laid(const QString &text, int weight)
{
    const auto key = qMakePair(text, weight);
    // The returned reference points into m_cache, so a caller must finish with it before another
    // laid() call can insert into the hash.
    const auto found = m_cache.constFind(key);
    if (found != m_cache.constEnd())
        return *found;
    QFont font(QStringLiteral("Segoe UI"));
    font.setStyleHint(QFont::SansSerif);
    // Laying out at ReferenceSize pixels lets drawText scale by size / ReferenceSize.
    font.setPixelSize(int(ReferenceSize));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting); // drawn scaled: keep outlines true
    QTextLayout layout(text, font);
    layout.beginLayout();
    // A single line with no width set, so its natural width measures the whole text.
    QTextLine line = layout.createLine();
    layout.endLayout();
    Laid l;
    l.runs = layout.glyphRuns();
    l.width = line.isValid() ? line.naturalTextWidth() : 0;
    // If no valid line was made, fixed ascent and descent values keep the ascent + descent
    // denominator in drawText nonzero.
    l.ascent = line.isValid() ? line.ascent() : ReferenceSize * 0.8;
    l.descent = line.isValid() ? line.descent() : ReferenceSize * 0.2;
    return *m_cache.insert(key, l);
}

void GridPainter::drawText(QPainter &painter, const QString &text, int weight, double size,
                           const QColor &color, double x, double top, bool centred)
{
    const Laid &l = laid(text, weight);
    const double k = size / ReferenceSize;
    // Line height 1.0: the box is `size` high and the baseline divides it as ascent : descent.
    const double baseline = top + size * l.ascent / (l.ascent + l.descent);
    painter.save();
    // The glyph runs are positioned from the layout's top edge, so the origin is placed a scaled
    // ascent above the baseline. Centred text is also shifted left by half its scaled width.
    painter.translate(centred ? x - l.width * k / 2 : x, baseline - l.ascent * k);
    painter.scale(k, k);
    painter.setPen(color);
    for (const QGlyphRun &run : l.runs)
        painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
}

void GridPainter::paint(QPainter &painter, const Game &game, const Palette &palette,
                        const Overlay &overlay)
{
    const PuzFile &puz = game.puz();
    const int width = puz.width;
    const int height = puz.height;
    const QColor cell = rgb(palette.cell);
    const Word *current = game.currentWord();
    // The current word's squares are marked once, so the loop below tests each square in constant
    // time.
    QList<bool> inWord(puz.size(), false);
    if (current) {
        for (const int i : current->cells)
            inWord[i] = true;
    }

    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < puz.size(); ++i) {
        // The index maps to a row and column. For example, i = 17 in a 15-wide grid is column 2,
        // row 1, which gives a rect at (96, 48).
        const QRectF rect((i % width) * Square, (i / width) * Square, Square, Square);
        if (puz.isBlock(i)) {
            painter.fillRect(rect, rgb(palette.block));
            continue;
        }
        QColor background = cell;
        // Priority order: the cursor beats the current word, which beats another player's word
        // tint. A tint is mixed 22 % over the plain cell colour.
        if (i == game.cursor())
            background = rgb(palette.cursor);
        else if (inWord[i])
            background = rgb(palette.wordHighlight);
        else if (const auto tint = overlay.wordTints.constFind(i);
                 tint != overlay.wordTints.constEnd())
            background = blend(*tint, 0.22, cell);
        painter.fillRect(rect, background);

        if (puz.circles.value(i)) {
            painter.setPen(QPen(rgb(palette.circle), 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(rect.center(), 22.56, 22.56);
        }
        // A number of 0 means the square is unnumbered. Numbers sit in the top-left corner at
        // weight 600.
        if (const int number = game.numbers().at(i); number > 0) {
            drawText(painter, QString::number(number), 600, NumberSize, rgb(palette.number),
                     rect.left() + 3, rect.top() + 2, false);
        }
        const QString &text = game.fill().at(i);
        const Mark mark = game.marks().at(i);
        const bool pencilled = game.pencil().at(i);
        if (!text.isEmpty()) {
            // Colour priority is wrong, then revealed, then pencilled, then normal. Pencilled
            // letters also use the lighter weight 400.
            const QColor color = mark == Mark::wrong ? rgb(palette.wrong)
                : mark == Mark::revealed             ? rgb(palette.revealed)
                : pencilled                          ? rgb(palette.pencil)
                                                     : rgb(palette.letter);
            const double size = letterSize(text.size());
            // The text box is centred LetterCentre below the square's top. For example, a single
            // letter of size 27.84 gets its top at 29.76 − 13.92 = 15.84.
            drawText(painter, text, pencilled ? 400 : 600, size, color, rect.center().x(),
                     rect.top() + LetterCentre - size / 2, true);
        }
        if (mark == Mark::wrong) {
            // A wrong square is struck through from bottom-left to top-right, inset 6 units, at 75
            // % opacity.
            QColor strike = rgb(palette.wrong);
            strike.setAlphaF(0.75f);
            painter.setPen(QPen(strike, 2));
            painter.drawLine(QPointF(rect.left() + 6, rect.bottom() - 6),
                             QPointF(rect.right() - 6, rect.top() + 6));
        } else if (mark == Mark::revealed) {
            // A revealed square gets a filled triangle in its top-right corner with legs of 13.44
            // units.
            QPainterPath flag;
            flag.moveTo(rect.right() - 13.44, rect.top());
            flag.lineTo(rect.right(), rect.top());
            flag.lineTo(rect.right(), rect.top() + 13.44);
            flag.closeSubpath();
            painter.fillPath(flag, rgb(palette.revealed));
        }
    }

    for (auto it = overlay.otherCursors.constBegin(); it != overlay.otherCursors.constEnd(); ++it) {
        const int i = it.key();
        // The local cursor square and any key outside the grid are skipped. Each frame is inset 2
        // units within its square.
        if (i == game.cursor() || i < 0 || i >= puz.size())
            continue;
        const QRectF rect((i % width) * Square + 2, (i / width) * Square + 2, Square - 4,
                          Square - 4);
        painter.setPen(QPen(it.value(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect, 4, 4);
    }

    const double sceneWidth = width * Square;
    const double sceneHeight = height * Square;
    painter.setPen(QPen(rgb(palette.gridLine), 1));
    // Only inner lines are drawn here. The outer edge gets the thicker border afterwards.
    for (int c = 1; c < width; ++c)
        painter.drawLine(QPointF(c * Square, 0), QPointF(c * Square, sceneHeight));
    for (int r = 1; r < height; ++r)
        painter.drawLine(QPointF(0, r * Square), QPointF(sceneWidth, r * Square));
    painter.setPen(QPen(rgb(palette.block), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, sceneWidth, sceneHeight));
}

} // namespace tessarine
