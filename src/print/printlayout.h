#pragma once

// The printed page of a puzzle as plain drawing commands with positions, so that it can be
// checked without producing a PDF. Lengths are points; y grows downward from the top of the page.

#include "core/puzzle/puzfile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <variant>
#include <vector>

namespace tessarine::print {

/// US Letter.
inline constexpr double PageWidth = 612;
inline constexpr double PageHeight = 792;

inline constexpr quint32 Black = 0x000000;
inline constexpr quint32 CopyrightGrey = 0x757575;
inline constexpr double CircleLineWidth = 0.4;

enum class Face { Regular, Bold };

/// Advance widths of one face, for measuring text; the renderer supplies the real fonts.
class FontMetrics
{
public:
    virtual ~FontMetrics() = default;
    /// The advance of one character, in em.
    [[nodiscard]] virtual double advance(char32_t c) const = 0;
    /// The sum of the advances of `text` (no kerning) times `size`.
    [[nodiscard]] double width(QStringView text, double size) const;
};

/// Text with its baseline at (x, y).
struct Text
{
    Face face = Face::Regular;
    double size = 0;
    QString text;
    double x = 0;
    double y = 0;
    quint32 color = Black; ///< 0xRRGGBB
};

/// A rectangle with its top-left corner at (x, y): filled black, or stroked black.
struct Rect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double lineWidth = 0;
    bool filled = false;
};

/// A circle around (x, y), stroked black with CircleLineWidth.
struct Circle
{
    double x = 0;
    double y = 0;
    double radius = 0;
};

using Draw = std::variant<Text, Rect, Circle>;
using Page = std::vector<Draw>;

/// A column into which clues flow.
struct Region
{
    double x = 0;
    double top = 0;
    double width = 0;
    double bottom = 0;
};

/// Greedy line breaking at white space; a word wider than `maxWidth` is cut into pieces that fit
/// (at least one character each). Never returns an empty list.
[[nodiscard]] QStringList wrap(const FontMetrics &font, QStringView text, double size,
                               double maxWidth);

/// Lays out one puzzle: title and credits at the top, the grid at the top right, the clues in
/// columns beside and below it, shrinking the type until they fit on one page, or else
/// continuing on further pages.
class Layout
{
public:
    /// The fonts must outlive the layout. `stamp` is printed at the right of the title line.
    Layout(PuzFile puzzle, Numbering numbering, const FontMetrics &regular, const FontMetrics &bold,
           QString stamp = {});

    [[nodiscard]] QList<Page> run() const;

private:
    [[nodiscard]] std::optional<QList<Page>>
    flow(const QList<Region> &regions, const QList<Region> *laterRegions, double size) const;

    PuzFile m_puzzle;
    Numbering m_numbering;
    const FontMetrics &m_regular;
    const FontMetrics &m_bold;
    QString m_stamp;
};

} // namespace tessarine::print
