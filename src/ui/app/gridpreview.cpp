/*
 * Paints a small, read-only picture of a crossword grid for QML. Setting the path reads the file's
 * bytes and passes them to setPuzzleBytes, which parses them into m_puz. Both setters ignore an
 * unchanged value, and any read or parse failure leaves m_puz empty, so paint() draws nothing. The
 * static draw() does the rendering with whatever painter it is given.
 */
#include "ui/app/gridpreview.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace tessarine {

GridPreview::GridPreview(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Asks Qt Quick for a smoothed item; draw() also turns on antialiasing for its own painter.
    setAntialiasing(true);
}

void GridPreview::setPuzzleBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    // The old grid is dropped before parsing, so a failed parse leaves no earlier preview behind.
    m_puz.reset();
    try {
        // Empty bytes mean no puzzle rather than a parse error. Only FormatError is caught, so
        // other exceptions from parsing still propagate.
        if (!bytes.isEmpty())
            m_puz = PuzFile::parse(bytes);
    } catch (const FormatError &) {
        // An unreadable puzzle simply has no preview.
    }
    update();
    Q_EMIT puzzleChanged();
}

void GridPreview::setPuzzlePath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // The bytes stay empty when the path is empty or reading throws, and passing empty bytes on
    // clears the preview.
    QByteArray bytes;
    try {
        if (!path.isEmpty())
            bytes = readCrosswordFile(path);
    } catch (const std::exception &) {
        // Unreadable: no preview.
    }
    setPuzzleBytes(bytes);
    Q_EMIT puzzleChanged();
}

void GridPreview::setCircleColor(const QColor &color)
{
    if (color == m_circleColor)
        return;
    m_circleColor = color;
    update();
    Q_EMIT circleColorChanged();
}

double GridPreview::aspectRatio() const
{
    // A 15 by 5 grid gives 3.0. Without a puzzle the item is treated as square.
    return m_puz ? double(m_puz->width) / m_puz->height : 1.0;
}

void GridPreview::paint(QPainter *painter)
{
    if (m_puz)
        draw(*painter, *m_puz, size(), m_circleColor);
}

void GridPreview::draw(QPainter &painter, const PuzFile &puz, QSizeF size,
                       const QColor &circleColor)
{
    // The cell side is the smaller of the two fits, so the grid keeps its ratio inside size. For
    // example, 150×100 for a 15×5 grid gives min(10, 20) = 10. A zero-sized area gives 0, and
    // nothing is drawn.
    const double square = std::min(size.width() / puz.width, size.height() / puz.height);
    if (square <= 0)
        return;
    const QRectF whole(0, 0, square * puz.width, square * puz.height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The corner radius scales with the cell. The clip keeps cell fills inside the rounded
    // corners.
    clip.addRoundedRect(whole, square * 0.6, square * 0.6);
    painter.setClipPath(clip);
    painter.fillRect(whole, Qt::white);

    const Numbering numbering = puz.number();
    // Clue numbers appear only when a cell is at least 11 pixels. Below that, only blocks, circles
    // and lines are drawn.
    const bool numbers = square >= 11;
    QFont font;
    // The number text is 30% of the cell but never below 1 pixel, so a 20-pixel cell gives 6-pixel
    // digits.
    font.setPixelSize(std::max(1, int(square * 0.3)));
    painter.setFont(font);
    QColor circle = circleColor;
    circle.setAlphaF(0.8f);
    for (int i = 0; i < puz.size(); ++i) {
        // Cells are stored row by row: with width 15, index 17 is column 2 of row 1.
        const QRectF cell((i % puz.width) * square, (i / puz.width) * square, square, square);
        if (puz.isBlock(i)) {
            painter.fillRect(cell, QColor(0x1E, 0x1B, 0x2E));
            continue;
        }
        if (puz.circles.value(i)) {
            // The pen width is 7% of the cell, kept between 0.6 and 1.4 pixels. A 10-pixel cell
            // gives 0.7, and a 30-pixel cell gives 2.1, clamped to 1.4.
            painter.setPen(QPen(circle, std::clamp(square * 0.07, 0.6, 1.4)));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(cell.center(), square * 0.44, square * 0.44);
        }
        if (numbers && numbering.numbers.at(i) > 0) {
            painter.setPen(QColor(0x55, 0x51, 0x6A));
            painter.drawText(
                QRectF(cell.left() + square * 0.08, cell.top() + square * 0.04, square, square),
                Qt::AlignLeft | Qt::AlignTop, QString::number(numbering.numbers.at(i)));
        }
    }
    // Grid lines are drawn after every cell so fills cannot cover them. They run only between
    // cells, since the outline is drawn separately.
    painter.setPen(QPen(QColor(0xB9, 0xB6, 0xC9), 0.6));
    for (int c = 1; c < puz.width; ++c)
        painter.drawLine(QPointF(c * square, 0), QPointF(c * square, whole.height()));
    for (int r = 1; r < puz.height; ++r)
        painter.drawLine(QPointF(0, r * square), QPointF(whole.width(), r * square));
    // The border is drawn unclipped so the rounded clip path does not cut its stroke in half.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0x1E, 0x1B, 0x2E), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(whole, square * 0.6, square * 0.6);
    // restore() undoes the clip, pen, brush and font, so the caller's painter is left as it came.
    painter.restore();
}

} // namespace tessarine
