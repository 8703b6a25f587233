/*
 * Implements a frame laid over the plot that the user can move or resize with the mouse. A press
 * records the starting geometry and the frame edges hit, and those edges decide the mode until
 * release. Dragging the inside moves only an outline on the overlay, and the box follows on
 * release; dragging an edge resizes the box at once. Both modes end in RequestGeometry, which
 * limits the size and calls the owner's hooks.
 */
#include "DataRed/FitWindow/PeakWindow.h"

#include "DataRed/FitWindow/PlotOverlay.h"
#include "common/Assert.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

PeakWindow::PeakWindow(QWidget* parent, TPlotOverlay* overlay)
    : QWidget(parent), m_overlay(overlay) {
    MIRL_ASSERTE_TEXT(parent != nullptr, "parent!=0");
    setObjectName("PeakWindow");
    setWindowTitle("PeakWindow");
    setCursor(Qt::DragMoveCursor);
    // Needed to get move events with no button pressed, which UpdateCursor depends on.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

QSize PeakWindow::MinimumTrackSize() const {
    return QSize(2 + 2 * FrameWidth, 2 + 2 * FrameWidth);
}

QSize PeakWindow::MaximumTrackSize() const {
    return parentWidget() ? parentWidget()->size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void PeakWindow::RequestGeometry(QRect proposed) {
    const QSize lo = MinimumTrackSize();
    const QSize hi = MaximumTrackSize();
    // The inner max keeps the upper limit from falling below the lower one when the parent is
    // smaller than the minimum size; std::clamp requires that order.
    proposed.setWidth(std::clamp(proposed.width(), lo.width(), std::max(lo.width(), hi.width())));
    proposed.setHeight(
        std::clamp(proposed.height(), lo.height(), std::max(lo.height(), hi.height())));
    // This hook runs after the size limits, and the rectangle is applied afterwards without being
    // limited again.
    if (OnWindowPosChanging)
        OnWindowPosChanging(this, proposed);
    // The new geometry is set before the hooks run, so they can read it from the box. Dragging the
    // left or top edge changes both size and corner, and then OnResize comes before OnMove.
    const QRect before = geometry();
    setGeometry(proposed);
    if (before.size() != proposed.size() && OnResize)
        OnResize(this);
    if (before.topLeft() != proposed.topLeft() && OnMove)
        OnMove(this);
}

void PeakWindow::paintEvent(QPaintEvent*) {
    // Transparent inside: only the sizing frame is drawn.
    QPainter painter(this);
    const QRect r = rect();
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle, hence the
    // reduction by 1 to stay inside the widget.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(palette().color(QPalette::Mid), FrameWidth - 2));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1));
    painter.drawRect(r.adjusted(FrameWidth - 1, FrameWidth - 1, -FrameWidth, -FrameWidth));
}

// Returns two flags at a corner and none in the interior, which mousePressEvent takes as a move.
Qt::Edges PeakWindow::EdgesAt(QPoint p) const {
    Qt::Edges edges;
    if (p.x() < FrameWidth)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - FrameWidth)
        edges |= Qt::RightEdge;
    if (p.y() < FrameWidth)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - FrameWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

void PeakWindow::UpdateCursor(QPoint p) {
    const Qt::Edges edges = EdgesAt(p);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal = (edges.testFlag(Qt::LeftEdge) && edges.testFlag(Qt::TopEdge)) ||
                                  (edges.testFlag(Qt::RightEdge) && edges.testFlag(Qt::BottomEdge));
        setCursor(mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        setCursor(Qt::DragMoveCursor);
    }
}

void PeakWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The owner is told which box was clicked before the menu opens, because exec does not
        // return until the menu closes.
        if (OnPopup)
            OnPopup(this);
        if (m_popupMenu)
            m_popupMenu->exec(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || m_drag)
        return;
    m_drag = true;
    // Positions are kept in the parent's coordinates because the box itself shifts under the mouse
    // while its left or top edge is dragged.
    m_press = mapToParent(event->position().toPoint());
    m_start = geometry();
    m_outline = m_start;
    m_resizeEdges = EdgesAt(event->position().toPoint());
    if (!m_resizeEdges)
        m_overlay->SetOutline(m_outline);
}

void PeakWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_drag) {
        UpdateCursor(event->position().toPoint());
        return;
    }
    const QPoint distance = mapToParent(event->position().toPoint()) - m_press;
    if (!m_resizeEdges) {
        m_outline = m_start.translated(distance);
        m_overlay->SetOutline(m_outline);
        return;
    }
    // Resizing by the frame follows the mouse at once.
    QRect r = m_start;
    // The left edge stops where the minimum width is reached. With right edge 99 and minimum width
    // 10 it goes no further than 90. Left to the limit in RequestGeometry, which keeps the left
    // edge, the box would be pushed to the right instead. The top edge works the same way.
    if (m_resizeEdges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + distance.x(), r.right() - MinimumTrackSize().width() + 1));
    if (m_resizeEdges & Qt::RightEdge)
        r.setRight(r.right() + distance.x());
    if (m_resizeEdges & Qt::TopEdge)
        r.setTop(std::min(r.top() + distance.y(), r.bottom() - MinimumTrackSize().height() + 1));
    if (m_resizeEdges & Qt::BottomEdge)
        r.setBottom(r.bottom() + distance.y());
    RequestGeometry(r);
}

void PeakWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_drag)
        return;
    const QPoint distance = mapToParent(event->position().toPoint()) - m_press;
    // The drag is ended and the outline removed before RequestGeometry, so the hooks run with the
    // drag already over. A resize needs no last step, since each move has already been applied.
    m_drag = false;
    if (!m_resizeEdges) {
        m_overlay->SetOutline(std::nullopt);
        RequestGeometry(m_start.translated(distance));
    }
    m_resizeEdges = {};
}
