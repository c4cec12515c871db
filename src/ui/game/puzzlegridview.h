#pragma once

#include "ui/game/gridpainter.h"
#include "ui/game/gridviewmath.h"
#include "ui/net/sessionviewmodel.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

class Game;

/// The grid of a game: paints it at 48 scene units per square, pans and zooms that scene, and
/// turns clicks into game operations.
class PuzzleGridView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The Game to show (a QObject so that any screen can hand one over).
    Q_PROPERTY(QObject *game READ game WRITE setGame NOTIFY gameChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor ownColor READ ownColor WRITE setOwnColor NOTIFY ownColorChanged)
    Q_PROPERTY(bool fitted READ fitted NOTIFY transformChanged)
    Q_PROPERTY(double viewScale READ viewScale NOTIFY transformChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY transformChanged)
    /// Where the other players' cursors and words come from; none when solving alone.
    Q_PROPERTY(tessarine::SessionViewModel *presence READ presence WRITE setPresence NOTIFY
                   presenceChanged)

public:
    explicit PuzzleGridView(QQuickItem *parent = nullptr);

    [[nodiscard]] QObject *game() const;
    void setGame(QObject *game);
    [[nodiscard]] bool dark() const { return m_dark; }
    void setDark(bool dark);
    [[nodiscard]] QColor ownColor() const { return m_overlay.ownColor; }
    void setOwnColor(const QColor &color);
    /// Other players' word tints and cursors (square → colour).
    void setOverlay(QHash<int, QColor> wordTints, QHash<int, QColor> otherCursors);
    [[nodiscard]] SessionViewModel *presence() const { return m_presence; }
    void setPresence(SessionViewModel *presence);

    [[nodiscard]] bool fitted() const;
    [[nodiscard]] double viewScale() const { return m_transform.scale; }
    [[nodiscard]] const ViewTransform &viewTransform() const { return m_transform; }
    [[nodiscard]] bool animating() const;

    Q_INVOKABLE void fit(bool animate = true);
    Q_INVOKABLE void zoom(double factor);
    /// The square under a point in item coordinates, or -1.
    Q_INVOKABLE int cellAt(QPointF point) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void gameChanged();
    void darkChanged();
    void ownColorChanged();
    void presenceChanged();
    void transformChanged();
    /// Any pointer action ended: the screen gives the keyboard back to the puzzle.
    void refocusRequested();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    [[nodiscard]] QSizeF sceneSize() const;
    [[nodiscard]] QSizeF viewport() const { return size(); }
    void setTransform(const ViewTransform &t);
    void animateTo(const ViewTransform &target);
    void stopAnimation();
    void animationStep();
    void ensureVisible(int square);
    void onGameChanged();
    void toggleUnsureAt(QPointF point);
    void interactionEnded();

    QPointer<Game> m_game;
    QPointer<SessionViewModel> m_presence;
    bool m_dark = false;
    GridPainter m_painter;
    GridPainter::Overlay m_overlay;
    ViewTransform m_transform;
    // Driven by its own timer so that it runs the same whether or not frames are being drawn.
    QTimer m_animationTimer;
    QElapsedTimer m_animationClock;
    QEasingCurve m_easing {QEasingCurve::OutCubic};
    ViewTransform m_animationFrom;
    ViewTransform m_animationTo;
    QSizeF m_lastViewport;
    bool m_fitQueued = false;
    int m_lastCursor = -1;

    // Pointer state.
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_dragging = false;
    bool m_longPressed = false;
    QTimer m_longPress;
    double m_pinchDistance = 0;
};

} // namespace tessarine
