// A widget showing a chart::Chart; mouse presses, moves and releases reach the chart's events,
// and a press on a series point also fires OnClickSeries. Its chart control (control()) repaints
// the widget and opens the chart's own editor (ChartEditorDialog).
#pragma once

#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"

#include <QWidget>
#include <memory>

namespace chart {

class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent = nullptr);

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
    std::shared_ptr<Chart> chart_ = std::make_shared<Chart>();
    com::ComPtr<ITChart> control_;
};

} // namespace chart
