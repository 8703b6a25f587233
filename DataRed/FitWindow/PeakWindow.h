// PeakWindow: the sizing box of one peak over the fitting window's plot. A framed, transparent
// child of the plot that the user drags by its inside and resizes by its frame; every change the
// user makes is first offered to OnWindowPosChanging (which may alter it), then applied and
// reported by OnMove or OnResize. Programmatic placement (setGeometry) reports nothing.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

class QMenu;
class TPlotOverlay;

namespace PKFIT {
class Peak;
}

class PeakWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameWidth = 3; // the sizing frame, pixels

    // parent is required; the drag outline is drawn on overlay.
    PeakWindow(QWidget* parent, TPlotOverlay* overlay);

    PKFIT::Peak* Peak() const { return m_peak; }
    void SetPeak(PKFIT::Peak* peak) { m_peak = peak; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    QMenu* PopupMenu() const { return m_popupMenu; }

    // The frame around a 2 x 2 client area, and the parent's size.
    QSize MinimumTrackSize() const;
    QSize MaximumTrackSize() const;

    // A change of bounds made by the user: limited to the track sizes, offered to
    // OnWindowPosChanging, applied, then reported.
    void RequestGeometry(QRect proposed);

    std::function<void(PeakWindow* sender)> OnResize;
    std::function<void(PeakWindow* sender)> OnMove;
    std::function<void(PeakWindow* sender, QRect& proposed)> OnWindowPosChanging;
    // Before the popup menu shows (the window gives the menu's items this box).
    std::function<void(PeakWindow* sender)> OnPopup;

    bool Dragging() const { return m_drag; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Which edges a press at p grabs (for resizing by the frame).
    Qt::Edges EdgesAt(QPoint p) const;
    void UpdateCursor(QPoint p);

    TPlotOverlay* m_overlay;
    PKFIT::Peak* m_peak = nullptr;
    QMenu* m_popupMenu = nullptr;
    bool m_drag = false;
    Qt::Edges m_resizeEdges;
    QPoint m_press; // in the parent's coordinates
    QRect m_outline;
    QRect m_start;
};
