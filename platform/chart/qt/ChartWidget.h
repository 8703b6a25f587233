// A widget showing a chart::Chart; mouse presses, moves and releases reach the chart's events,
// and a press on a series point also fires OnClickSeries.
#pragma once

#include "platform/chart/Chart.h"

#include <QWidget>

namespace chart {

class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent = nullptr);

    Chart& chart() { return chart_; }
    // The series and point under a pixel (within a few pixels), or false.
    bool seriesAt(QPoint pos, int32_t& series, int32_t& valueIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Chart chart_;
};

} // namespace chart
