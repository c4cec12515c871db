#pragma once

#include <QPointF>
#include <QSizeF>
#include <optional>

namespace tessarine {

/// A uniform scale then a translation: scene point p shows at p × scale + translation.
struct ViewTransform
{
    double scale = 1.0;
    QPointF translation;

    bool operator==(const ViewTransform &) const = default;
    /// Straight-line blend, which is how the view animates between two transforms.
    [[nodiscard]] ViewTransform lerp(const ViewTransform &to, double t) const;
};

/// The pan-and-zoom rules of the grid view, apart from any widget so that they are tested alone.
namespace gridview {

inline constexpr double MaxScale = 6.0;

/// The scale at which the whole scene fills 94 % of the tighter viewport side.
[[nodiscard]] double fitScale(QSizeF viewport, QSizeF scene);
[[nodiscard]] bool isFitted(const ViewTransform &t, QSizeF viewport, QSizeF scene);
/// The scene centred at the fit scale.
[[nodiscard]] ViewTransform fitted(QSizeF viewport, QSizeF scene);
/// Zooming about the viewport's centre; none when the result would be the fitted view.
[[nodiscard]] std::optional<ViewTransform> zoomed(const ViewTransform &t, double factor,
                                                  QSizeF viewport, QSizeF scene);
/// Zooming about a viewport point (wheel and pinch), clamped between fit and MaxScale.
[[nodiscard]] ViewTransform zoomedAt(const ViewTransform &t, double factor, QPointF focus,
                                     QSizeF viewport, QSizeF scene);
/// Where to scroll so that the square at (row, column) sits comfortably inside; none when it
/// already does. The caller skips this while fitted or animating.
[[nodiscard]] std::optional<ViewTransform>
ensureVisible(const ViewTransform &t, int row, int column, QSizeF viewport, double square);
/// Keeps the scene within 0.6 × the larger viewport side beyond each edge.
[[nodiscard]] ViewTransform bounded(const ViewTransform &t, QSizeF viewport, QSizeF scene);

} // namespace gridview

} // namespace tessarine
