/*
 * Pure functions for the view transform, where a scene point p appears at p × scale + translation.
 * fitScale is the baseline for all of them: zoomed and zoomedAt clamp the scale between fitScale
 * and MaxScale, and they keep a focus point still by scaling its offset from the translation by
 * the zoom ratio. bounded limits panning, and ensureVisible recentres a square on each axis where
 * it sits too near an edge.
 */
#include "ui/game/gridviewmath.h"

#include <algorithm>

namespace tessarine {

ViewTransform ViewTransform::lerp(const ViewTransform &to, double t) const
{
    // t = 0 gives this transform and t = 1 gives `to`; scale and translation are blended
    // independently.
    return {scale + (to.scale - scale) * t, translation + (to.translation - translation) * t};
}

namespace gridview {

double fitScale(QSizeF viewport, QSizeF scene)
{
    // An empty viewport or scene gets a fixed scale of 0.25, so no division by zero happens.
    if (viewport.width() <= 0 || viewport.height() <= 0 || scene.isEmpty())
        return 0.25;
    // For example, a 800×600 viewport with a 720×720 scene gives min(1.111, 0.833) × 0.94 ≈ 0.783.
    return std::min(viewport.width() / scene.width(), viewport.height() / scene.height()) * 0.94;
}

bool isFitted(const ViewTransform &t, QSizeF viewport, QSizeF scene)
{
    // The 1 % tolerance lets a transform that ends just above the fit scale still count as fitted.
    return t.scale <= fitScale(viewport, scene) * 1.01;
}

ViewTransform fitted(QSizeF viewport, QSizeF scene)
{
    const double s = fitScale(viewport, scene);
    return {s,
            QPointF((viewport.width() - scene.width() * s) / 2,
                    (viewport.height() - scene.height() * s) / 2)};
}

std::optional<ViewTransform> zoomed(const ViewTransform &t, double factor, QSizeF viewport,
                                    QSizeF scene)
{
    const double fit = fitScale(viewport, scene);
    const double target = std::clamp(t.scale * factor, fit, MaxScale);
    // A result at or just above the fit scale returns none, so the caller can fit and recentre
    // instead.
    if (target <= fit * 1.001)
        return std::nullopt;
    const QPointF centre(viewport.width() / 2, viewport.height() / 2);
    const double k = target / t.scale;
    // The viewport centre stays still. For example, with k = 2, translation (100, 0) and centre
    // (400, 300), the new translation is (−200, −300).
    return ViewTransform {target, centre + (t.translation - centre) * k};
}

ViewTransform zoomedAt(const ViewTransform &t, double factor, QPointF focus, QSizeF viewport,
                       QSizeF scene)
{
    const double target = std::clamp(t.scale * factor, fitScale(viewport, scene), MaxScale);
    const double k = target / t.scale;
    return bounded({target, focus + (t.translation - focus) * k}, viewport, scene);
}

std::optional<ViewTransform> ensureVisible(const ViewTransform &t, int row, int column,
                                           QSizeF viewport, double square)
{
    const double e = square * t.scale;
    const double m = 0.6 * e;
    const auto axis = [e, m](double index, double offset, double length) {
        const double pos = index * e + offset;
        // pos is the square's leading screen edge. Within m (0.6 square) of either side, the
        // square is centred on that axis. For example, with e = 48, a length of 600, index 12 and
        // offset 0: pos = 576, which is too close, so the offset becomes 300 − 576 − 24 = −300.
        if (pos < m || pos + e > length - m)
            return length / 2 - index * e - e / 2;
        return offset;
    };
    const QPointF moved(axis(column, t.translation.x(), viewport.width()),
                        axis(row, t.translation.y(), viewport.height()));
    if (moved == t.translation)
        return std::nullopt;
    return ViewTransform {t.scale, moved};
}

ViewTransform bounded(const ViewTransform &t, QSizeF viewport, QSizeF scene)
{
    const double margin = 0.6 * std::max(viewport.width(), viewport.height());
    const auto clampAxis = [margin](double offset, double length, double sceneLength) {
        // highest lets the scene's left edge sit at most `margin` inside the viewport. lowest
        // keeps its right edge at or beyond `margin` before the viewport's far side.
        const double lowest = length - margin - sceneLength;
        const double highest = margin;
        // When that range is empty, the midpoint is used.
        if (lowest > highest)
            return (lowest + highest) / 2;
        return std::clamp(offset, lowest, highest);
    };
    return {t.scale,
            QPointF(clampAxis(t.translation.x(), viewport.width(), scene.width() * t.scale),
                    clampAxis(t.translation.y(), viewport.height(), scene.height() * t.scale))};
}

} // namespace gridview

} // namespace tessarine
