// A widget showing a chart::Chart; mouse presses, moves and releases reach the chart's events in
// the chart's pixels and codes, and a press on a series point also fires OnClickSeries. A left drag
// zooms and a right drag scrolls as the chart allows (Zoom.Enable, Scroll.Enable); the widget shows
// the chart's Cursor and repaints on the chart's changes while AutoRepaint holds. Its chart control
// (control()) repaints the widget, opens the chart's own editor (ChartEditorDialog), writes the
// chart's picture as SVG (Export.SaveToMetafile) and copies it to the clipboard as an image.
#pragma once

#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"

#include <QWidget>
#include <memory>

namespace chart {

class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent = nullptr);
    // A widget showing a chart that its owner keeps (a window's model holds its chart).
    explicit ChartWidget(std::shared_ptr<Chart> chart, QWidget* parent = nullptr);

    Chart& chart() { return *chart_; }
    std::shared_ptr<Chart> chartPtr() const { return chart_; }
    // The widget's one control object over its chart, made at the first call. It may outlive the
    // widget: its Repaint then does nothing and its editor opens without a parent.
    com::ComPtr<ITChart> control();
    // The series and point under a pixel (within a few pixels), or false.
    bool seriesAt(QPoint pos, int32_t& series, int32_t& valueIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The mouse position in the chart, kept as the chart's last mouse position.
    QPoint track(const QMouseEvent& event);
    void showCursor();

    std::shared_ptr<Chart> chart_;
    Subscription changes_;
    com::ComPtr<ITChart> control_;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint dragFrom_;
};

} // namespace chart
