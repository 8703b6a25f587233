// The layer over the fitting window's plot that shows the passing feedback of the mouse: the
// rubber band, the outline of a dragged peak box, the tracking cursor and the value readout. It
// repaints only itself, so the spectrum under it is never redrawn for that feedback, and lets
// every mouse event through to the plot and the boxes below it.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

class TPlotOverlay : public QWidget {
public:
    explicit TPlotOverlay(QWidget* plot);

    void SetFocusRect(std::optional<QRect> rect);
    void SetOutline(std::optional<QRect> rect);
    // The tracking cursor: a vertical line through the marked point from 15 pixels above it to
    // 15 pixels below.
    void SetCursorPoint(std::optional<QPoint> point);
    // The readout lines at the top right of the plot; empty texts hide it.
    void SetReadout(const QString& energy, const QString& count);
    // The plot's rectangle (the chart's plot rectangle) in the overlay; the whole overlay until
    // set.
    void SetPlotArea(const QRect& plot);

    std::optional<QRect> FocusRect() const { return m_focus; }
    std::optional<QRect> Outline() const { return m_outline; }
    std::optional<QPoint> CursorPoint() const { return m_cursor; }

    static constexpr int CursorHalfLength = 15;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect ReadoutRect() const;
    void Refresh(const QRect& area);

    std::optional<QRect> m_focus;
    std::optional<QRect> m_outline;
    std::optional<QPoint> m_cursor;
    QRect m_plot;
    QString m_energy;
    QString m_count;
};
