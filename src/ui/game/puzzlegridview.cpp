/*
 * A Qt Quick item that paints a Game's grid through a GridPainter under a ViewTransform. It turns
 * mouse, wheel and two-finger touch into panning, zooming, square selection and unsure toggles.
 * Every transform change goes through setTransform, either directly or once per animation tick,
 * easing over 200 ms toward a target. Game changes repaint the grid and, when the cursor moved,
 * queue a scroll to keep it visible. Resizes queue a refit when the view was fitted. The overlay
 * comes from a SessionViewModel and is refreshed on its remoteChanged signal.
 */
#include "ui/game/puzzlegridview.h"

#include "core/game/game.h"

#include <QPainter>
#include <QtMath>

namespace tessarine {

namespace {
constexpr double DragThreshold = 6.0;
constexpr int LongPressMs = 500;
} // namespace

PuzzleGridView::PuzzleGridView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptTouchEvents(true);
    // Progress is read from an elapsed clock rather than by counting ticks, so late ticks do not
    // stretch the 200 ms.
    m_animationTimer.setInterval(16);
    m_animationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_animationTimer, &QTimer::timeout, this, &PuzzleGridView::animationStep);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(LongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // A long press acts only if the press has not become a drag. m_longPressed stops the
        // release from also selecting a square.
        if (m_dragging)
            return;
        m_longPressed = true;
        toggleUnsureAt(m_pressPos);
        Q_EMIT refocusRequested();
    });
}

QObject *PuzzleGridView::game() const
{
    return m_game;
}

void PuzzleGridView::setGame(QObject *game)
{
    // Any object that is not a Game casts to null and clears the view.
    Game *g = qobject_cast<Game *>(game);
    if (g == m_game)
        return;
    if (m_game)
        disconnect(m_game, nullptr, this, nullptr);
    m_game = g;
    // A fresh painter drops the text cache built for the old game.
    m_painter = GridPainter();
    m_lastCursor = g ? g->cursor() : -1;
    if (g)
        connect(g, &Game::changed, this, &PuzzleGridView::onGameChanged);
    // Before any size is known, geometryChange does the first fit.
    if (!m_lastViewport.isEmpty())
        fit(false);
    update();
    Q_EMIT gameChanged();
}

void PuzzleGridView::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged();
}

void PuzzleGridView::setOwnColor(const QColor &color)
{
    if (color == m_overlay.ownColor)
        return;
    m_overlay.ownColor = color;
    update();
    Q_EMIT ownColorChanged();
}

void PuzzleGridView::setPresence(SessionViewModel *presence)
{
    if (presence == m_presence)
        return;
    // This removes every connection from the old presence to this item, including the pull lambda.
    if (m_presence)
        m_presence->disconnect(this);
    m_presence = presence;
    const auto pull = [this] {
        if (m_presence)
            setOverlay(m_presence->wordTints(), m_presence->otherCursors());
        else
            setOverlay({}, {});
    };
    if (m_presence)
        connect(m_presence, &SessionViewModel::remoteChanged, this, pull);
    // Pulled once immediately, so the overlay matches the new presence at once, or is empty when
    // presence is cleared.
    pull();
    Q_EMIT presenceChanged();
}

void PuzzleGridView::setOverlay(QHash<int, QColor> wordTints, QHash<int, QColor> otherCursors)
{
    m_overlay.wordTints = std::move(wordTints);
    m_overlay.otherCursors = std::move(otherCursors);
    update();
}

QSizeF PuzzleGridView::sceneSize() const
{
    if (!m_game)
        return {};
    // For example, a 15×15 puzzle gives a 720×720 scene.
    return {m_game->puz().width * GridPainter::Square, m_game->puz().height * GridPainter::Square};
}

bool PuzzleGridView::fitted() const
{
    return gridview::isFitted(m_transform, viewport(), sceneSize());
}

bool PuzzleGridView::animating() const
{
    return m_animationTimer.isActive();
}

void PuzzleGridView::setTransform(const ViewTransform &t)
{
    if (t == m_transform)
        return;
    m_transform = t;
    update();
    Q_EMIT transformChanged();
}

void PuzzleGridView::animateTo(const ViewTransform &target)
{
    // The animation starts from the current transform, even mid-animation, so retargeting
    // continues from where the view is.
    m_animationFrom = m_transform;
    m_animationTo = target;
    m_animationClock.start();
    m_animationTimer.start();
}

void PuzzleGridView::animationStep()
{
    constexpr double Duration = 200.0;
    // For example, 100 ms elapsed gives t = 0.5 before easing. The last step sets the exact
    // target.
    const double t = std::min(1.0, double(m_animationClock.elapsed()) / Duration);
    setTransform(t >= 1.0 ? m_animationTo
                          : m_animationFrom.lerp(m_animationTo, m_easing.valueForProgress(t)));
    if (t >= 1.0) {
        m_animationTimer.stop();
        Q_EMIT transformChanged();
    }
}

void PuzzleGridView::stopAnimation()
{
    m_animationTimer.stop();
}

void PuzzleGridView::fit(bool animate)
{
    if (viewport().isEmpty() || !m_game)
        return;
    const ViewTransform target = gridview::fitted(viewport(), sceneSize());
    if (animate) {
        animateTo(target);
    } else {
        stopAnimation();
        setTransform(target);
    }
}

void PuzzleGridView::zoom(double factor)
{
    if (viewport().isEmpty() || !m_game)
        return;
    // When the zoom would reach the fit scale, an animated fit recentres the grid instead.
    if (const auto target = gridview::zoomed(m_transform, factor, viewport(), sceneSize()))
        animateTo(*target);
    else
        fit();
}

int PuzzleGridView::cellAt(QPointF point) const
{
    if (!m_game)
        return -1;
    // This inverts the transform. For example, with scale 2 and translation (10, 10), the point
    // (106, 58) becomes scene (48, 24), which is column 1, row 0.
    const QPointF scene = (point - m_transform.translation) / m_transform.scale;
    const int column = int(std::floor(scene.x() / GridPainter::Square));
    const int row = int(std::floor(scene.y() / GridPainter::Square));
    const PuzFile &puz = m_game->puz();
    if (column < 0 || row < 0 || column >= puz.width || row >= puz.height)
        return -1;
    const int i = row * puz.width + column;
    // Block squares count as no square.
    return puz.isBlock(i) ? -1 : i;
}

void PuzzleGridView::ensureVisible(int square)
{
    if (viewport().isEmpty() || !m_game || animating() || fitted() || square < 0)
        return;
    const int width = m_game->puz().width;
    if (const auto target = gridview::ensureVisible(m_transform, square / width, square % width,
                                                    viewport(), GridPainter::Square))
        animateTo(*target);
}

void PuzzleGridView::onGameChanged()
{
    update();
    // Only cursor moves trigger scrolling; other changes just repaint.
    if (!m_game || m_game->cursor() == m_lastCursor)
        return;
    m_lastCursor = m_game->cursor();
    // After the frame, so that a layout change in the same turn is already applied.
    QMetaObject::invokeMethod(
        this, [this] { ensureVisible(m_lastCursor); }, Qt::QueuedConnection);
}

void PuzzleGridView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    const QSizeF size = newGeometry.size();
    if (size == m_lastViewport)
        return;
    // On the first real size, the queued call fits without animation.
    const bool first = m_lastViewport.isEmpty();
    // A grid on its way to fitting counts as fitted: several resizes can arrive before a queued
    // fit runs or while its animation is under way.
    const bool wasFitted = !first
        && (m_fitQueued || gridview::isFitted(m_transform, m_lastViewport, sceneSize())
            || (animating() && gridview::isFitted(m_animationTo, m_lastViewport, sceneSize())));
    m_lastViewport = size;
    // m_fitQueued makes further resizes before the queued call treat the view as fitted.
    if (first || wasFitted)
        m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, first, wasFitted] {
            if (first || wasFitted) {
                m_fitQueued = false;
                fit(!first);
            } else {
                // A view the user zoomed keeps its scale and only scrolls the cursor into view.
                ensureVisible(m_game ? m_game->cursor() : -1);
            }
        },
        Qt::QueuedConnection);
}

void PuzzleGridView::paint(QPainter *painter)
{
    if (!m_game)
        return;
    // Translating then scaling maps a scene point p to p × scale + translation, matching
    // ViewTransform.
    painter->translate(m_transform.translation);
    painter->scale(m_transform.scale, m_transform.scale);
    m_painter.paint(*painter, *m_game, m_dark ? Palette::dark() : Palette::light(), m_overlay);
}

void PuzzleGridView::toggleUnsureAt(QPointF point)
{
    const int square = cellAt(point);
    if (!m_game || square < 0)
        return;
    // The cursor moves to the square first, so the toggle acts on the selected square.
    if (square != m_game->cursor())
        m_game->selectCell(square);
    m_game->toggleUnsure(square);
}

void PuzzleGridView::interactionEnded()
{
    // A pan or zoom that ends at the fit scale (within 1 %) snaps back to the centred fit,
    // animated.
    if (fitted())
        fit();
}

void PuzzleGridView::mousePressEvent(QMouseEvent *event)
{
    // m_lastPos holds the previous point for the drag deltas. Only the left button starts the
    // long-press timer, and any press halts an animation.
    m_pressPos = m_lastPos = event->position();
    m_dragging = false;
    m_longPressed = false;
    if (event->button() == Qt::LeftButton)
        m_longPress.start();
    stopAnimation();
    event->accept();
}

void PuzzleGridView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // More than 6 units of Manhattan distance makes a drag; for example, a move of (4, 3) scores
    // 7. It also cancels the long press.
    if (!m_dragging && (pos - m_pressPos).manhattanLength() > DragThreshold) {
        m_dragging = true;
        m_longPress.stop();
    }
    if (m_dragging) {
        // The view pans by the movement since the last event, kept within bounds.
        setTransform(
            gridview::bounded({m_transform.scale, m_transform.translation + (pos - m_lastPos)},
                              viewport(), sceneSize()));
    }
    m_lastPos = pos;
    event->accept();
}

void PuzzleGridView::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.stop();
    if (m_dragging) {
        m_dragging = false;
        interactionEnded();
    } else if (!m_longPressed && m_game) {
        if (event->button() == Qt::LeftButton) {
            const int square = cellAt(event->position());
            if (square >= 0)
                m_game->selectCell(square);
        } else if (event->button() == Qt::RightButton) {
            toggleUnsureAt(event->position());
        }
    }
    event->accept();
    Q_EMIT refocusRequested();
}

void PuzzleGridView::wheelEvent(QWheelEvent *event)
{
    if (!m_game || viewport().isEmpty())
        return;
    stopAnimation();
    // 120 units make one notch. One notch up zooms by 1.15, and one down by 1/1.15 ≈ 0.87.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll gives 0 steps and changes nothing.
    if (steps == 0)
        return;
    setTransform(gridview::zoomedAt(m_transform, std::pow(1.15, steps), event->position(),
                                    viewport(), sceneSize()));
    interactionEnded();
    event->accept();
}

void PuzzleGridView::touchEvent(QTouchEvent *event)
{
    const auto &points = event->points();
    if (points.size() < 2) {
        event->ignore(); // one finger arrives as a synthesised mouse event
        return;
    }
    const QPointF a = points.at(0).position();
    const QPointF b = points.at(1).position();
    const double distance = std::hypot(a.x() - b.x(), a.y() - b.y());
    // The first two-finger event records the baseline distance. Later events zoom about the
    // midpoint by the ratio to the previous distance; for example, 100 to 120 zooms by 1.2.
    if (event->type() == QEvent::TouchBegin || m_pinchDistance <= 0) {
        stopAnimation();
        m_longPress.stop();
        m_pinchDistance = distance;
    } else if (distance > 0) {
        setTransform(gridview::zoomedAt(m_transform, distance / m_pinchDistance, (a + b) / 2,
                                        viewport(), sceneSize()));
        m_pinchDistance = distance;
    }
    if (event->type() == QEvent::TouchEnd || event->isEndEvent()) {
        // Clearing the baseline makes the next pinch start fresh.
        m_pinchDistance = 0;
        interactionEnded();
    }
    event->accept();
}

} // namespace tessarine
