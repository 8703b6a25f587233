/*
 * Draws the transient marks over the plot from stored state. Each setter works out the area
 * covered by the old mark and the new one, stores the new value and passes that area to Refresh,
 * which schedules a repaint of just that part. Nothing is painted in the setters: paintEvent
 * redraws whatever is set, the readout last and therefore on top.
 */
#include "DataRed/FitWindow/PlotOverlay.h"

#include <QPainter>
#include <QPen>

namespace {

// One pixel of margin around the line on every side. For p = (100, 50) the line runs from y 35 to
// 65 and the rectangle covers x 99 to 101 and y 34 to 66.
QRect cursorRect(QPoint p) {
    return QRect(p.x() - 1, p.y() - TPlotOverlay::CursorHalfLength - 1, 3,
                 2 * TPlotOverlay::CursorHalfLength + 3);
}

// A band dragged leftwards or upwards has a negative size, so it is normalized first. No rectangle
// gives a null QRect, which adds nothing to a union.
QRect around(const std::optional<QRect>& r) {
    return r ? r->normalized().adjusted(-2, -2, 2, 2) : QRect();
}

void drawFocusRect(QPainter& painter, const QRect& rect) {
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just outside the given size; shrinking by
    // one keeps them inside rect.
    painter.drawRect(rect.normalized().adjusted(0, 0, -1, -1));
}

} // namespace

TPlotOverlay::TPlotOverlay(QWidget* plot) : QWidget(plot) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName("PlotOverlay");
    setGeometry(plot->rect());
    raise();
}

void TPlotOverlay::SetFocusRect(std::optional<QRect> rect) {
    Refresh(around(m_focus) | around(rect));
    m_focus = rect;
}

void TPlotOverlay::SetOutline(std::optional<QRect> rect) {
    Refresh(around(m_outline) | around(rect));
    m_outline = rect;
}

void TPlotOverlay::SetCursorPoint(std::optional<QPoint> point) {
    if (point == m_cursor)
        return;
    QRect dirty;
    if (m_cursor)
        dirty |= cursorRect(*m_cursor);
    if (point)
        dirty |= cursorRect(*point);
    m_cursor = point;
    Refresh(dirty);
}

void TPlotOverlay::SetReadout(const QString& energy, const QString& count) {
    // Taken before the texts change: once they are empty ReadoutRect is empty too, and the old box
    // could no longer be erased.
    const QRect before = ReadoutRect();
    m_energy = energy;
    m_count = count;
    Refresh(before | ReadoutRect());
}

void TPlotOverlay::SetPlotArea(const QRect& plot) {
    const QRect before = ReadoutRect();
    m_plot = plot;
    Refresh(before | ReadoutRect());
}

QRect TPlotOverlay::ReadoutRect() const {
    if (m_energy.isEmpty() && m_count.isEmpty())
        return {};
    const QRect plot = m_plot.isNull() ? rect() : m_plot;
    const QFontMetrics metrics(font());
    // The width comes from a sample text, so the box keeps its size while the values change;
    // paintEvent clips longer texts to it.
    const int w = metrics.horizontalAdvance("8888.88");
    const int lineHeight = metrics.height() + 2;
    return QRect(plot.right() - w, plot.top() + 1, w, 2 * lineHeight);
}

void TPlotOverlay::Refresh(const QRect& area) {
    if (!area.isEmpty())
        update(area);
}

void TPlotOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_focus)
        drawFocusRect(painter, *m_focus);
    if (m_outline)
        drawFocusRect(painter, *m_outline);
    if (m_cursor) {
        painter.setPen(QPen(QColor(0, 255, 0), 1));
        painter.drawLine(m_cursor->x(), m_cursor->y() - CursorHalfLength, m_cursor->x(),
                         m_cursor->y() + CursorHalfLength);
    }
    const QRect readout = ReadoutRect();
    if (!readout.isEmpty()) {
        const int lineHeight = readout.height() / 2;
        painter.setClipRect(readout);
        painter.fillRect(readout, palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(readout.left(), readout.top(), readout.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, m_energy);
        painter.drawText(
            QRect(readout.left(), readout.top() + lineHeight, readout.width(), lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, m_count);
    }
}
