#pragma once

#include "core/puzzle/puzfile.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QPainter;

namespace tessarine {

/// A small picture of a puzzle's grid, at the grid's width-to-height ratio.
class GridPreview : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The puzzle as Across Lite bytes; empty or unreadable bytes draw nothing.
    Q_PROPERTY(QByteArray puzzleBytes READ puzzleBytes WRITE setPuzzleBytes NOTIFY puzzleChanged)
    /// Or a puzzle file to read (.puz or .ipuz).
    Q_PROPERTY(QString puzzlePath READ puzzlePath WRITE setPuzzlePath NOTIFY puzzleChanged)
    Q_PROPERTY(QColor circleColor READ circleColor WRITE setCircleColor NOTIFY circleColorChanged)
    /// Width divided by height of the grid, 1 without a puzzle.
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY puzzleChanged)

public:
    explicit GridPreview(QQuickItem *parent = nullptr);

    [[nodiscard]] QByteArray puzzleBytes() const { return m_bytes; }
    void setPuzzleBytes(const QByteArray &bytes);
    [[nodiscard]] QString puzzlePath() const { return m_path; }
    void setPuzzlePath(const QString &path);
    [[nodiscard]] QColor circleColor() const { return m_circleColor; }
    void setCircleColor(const QColor &color);
    [[nodiscard]] double aspectRatio() const;

    void paint(QPainter *painter) override;

    /// Draws the preview of `puz` into a `size` area, at the grid's ratio, from its top left.
    static void draw(QPainter &painter, const PuzFile &puz, QSizeF size, const QColor &circleColor);

Q_SIGNALS:
    void puzzleChanged();
    void circleColorChanged();

private:
    QByteArray m_bytes;
    QString m_path;
    std::optional<PuzFile> m_puz;
    QColor m_circleColor {0x4F, 0x46, 0xE5};
};

} // namespace tessarine
