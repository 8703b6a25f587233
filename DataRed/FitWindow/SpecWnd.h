// TSpecWnd: the chart control of the fitting window without axes. Its plot panel paints the
// chart of its TSpecChartModel (the counts and the further series, framed) through the chart
// layer; it scrolls the view, shows a readout and a tracking cursor at the mouse and a rubber
// band for selections. Only TSpecWndX is created.
#pragma once

#include "DataRed/FitWindow/SpecChartModel.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QMouseEvent;
class QScrollBar;
class TPlotOverlay;
class TPlotPanel;

class TSpecWnd : public QWidget {
    Q_OBJECT
public:
    explicit TSpecWnd(QWidget* parent);
    ~TSpecWnd() override;

    TSpecChartModel& Model() { return m_model; }
    const TSpecChartModel& Model() const { return m_model; }

    bool AttachData(const std::string& name, int32_t npts, const std::vector<std::string>* extra,
                    std::span<const int32_t> counts, double windowWidth, double lowBe);
    int AddDataSeries(const std::string& name, bool visible, TColor color, int32_t count,
                      std::span<const int32_t> values, const std::vector<std::string>* info,
                      int32_t offset);
    void SetColumnVisible(int column, bool visible);
    // Sets the view (TSpecChartModel::SetView), redraws and sets up the scroll bar; when that
    // fails the previous view is drawn again and the error passes on.
    void SetView(int32_t first, int32_t last, int32_t maximum, int32_t minimum, bool autoMin,
                 bool autoMax);
    // Invalidates the control and the plot with its axes.
    void Invalidate();

    void SetScrollBarShown(bool shown);
    void SetTrackingCursorEnabled(bool enabled);
    bool TrackingCursorEnabled() const { return m_cursorEnabled; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    QMenu* PopupMenu() const { return m_popupMenu; }

    // The plot panel: the parent of the peak boxes; the model's mappings are in its coordinates.
    QWidget* PlotPanel() const;
    // The chart's plot rectangle in the plot panel.
    QRect PlotRect() const;
    TPlotOverlay* Overlay() const { return m_overlay; }

    // A press on the plot goes here unchanged when assigned (the rubber band does not start).
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
        OnPlotMouseDown;
    // A rubber band of at least 9 x 9 pixels, released; the rectangle is normalised.
    std::function<void(QRect rect)> OnSelectionRectangle;

signals:
    void PlotResized();
    void PlotDoubleClicked();

protected:
    // Places the scroll bar and the plot panel, and the chart's plot rectangle in the panel.
    void LayoutParts();
    // Brings the chart up to date just before it is painted (TSpecWndX: the energy labels).
    virtual void PrepareChart();
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetUpChart();
    void PlotPlaced();
    void PlotMousePress(QMouseEvent* event);
    void PlotMouseMove(QMouseEvent* event);
    void PlotMouseRelease(QMouseEvent* event);
    void SetUpScrollBar();
    void Scrolled(int position);
    void MoveCursorTo(const TDataPoint& point);

    TSpecChartModel m_model;
    QScrollBar* m_scroll = nullptr;
    TPlotPanel* m_plot = nullptr;
    TPlotOverlay* m_overlay = nullptr;
    QMenu* m_popupMenu = nullptr;
    bool m_cursorEnabled = true;
    bool m_dragging = false;
    QPoint m_anchor;
    bool m_haveCorner = false;
    bool m_settingUpScroll = false;
};
