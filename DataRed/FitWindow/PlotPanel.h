// The plot of the fitting window's chart: the widget the chart layer paints the window's
// chart::Chart on (axes, labels, series), the parent of the peak boxes and of the feedback
// overlay. Its owner (TSpecWnd) prepares the chart before each paint and handles its mouse.
#pragma once

#include "platform/chart/Chart.h"

#include <QWidget>
#include <functional>

class QMouseEvent;

class TPlotPanel : public QWidget {
public:
    TPlotPanel(QWidget* parent, chart::Chart& chart);

    std::function<void()> OnBeforePaint;
    std::function<void(QMouseEvent*)> OnMousePress;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseRelease;
    std::function<void()> OnDoubleClick;
    // After a resize, with the chart's plot rectangle already placed in the new size.
    std::function<void()> OnResized;

    // Places the chart's plot rectangle in the panel as a paint would.
    void LayOutChart();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    chart::Chart& m_chart;
};
