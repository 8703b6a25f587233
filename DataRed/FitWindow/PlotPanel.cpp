/*
 * Forwards paint, mouse and resize events to the handlers its owner has set and leaves out those
 * that are unset. The chart is held by reference, so it must outlive the panel.
 */
#include "DataRed/FitWindow/PlotPanel.h"

#include "platform/chart/qt/ChartPainter.h"

#include <QMouseEvent>
#include <QPainter>

TPlotPanel::TPlotPanel(QWidget* parent, chart::Chart& chart) : QWidget(parent), m_chart(chart) {
    setObjectName("PlotPanel");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent); // the chart covers the whole panel
}

void TPlotPanel::LayOutChart() {
    chart::layoutChart(m_chart, rect());
}

void TPlotPanel::paintEvent(QPaintEvent*) {
    // Runs before the painter opens, so changes the handler makes to the chart show in this same
    // paint.
    if (OnBeforePaint)
        OnBeforePaint();
    QPainter painter(this);
    chart::paintChart(m_chart, painter, rect());
}

void TPlotPanel::mousePressEvent(QMouseEvent* event) {
    if (OnMousePress)
        OnMousePress(event);
}

void TPlotPanel::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event);
}

void TPlotPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseRelease)
        OnMouseRelease(event);
}

void TPlotPanel::mouseDoubleClickEvent(QMouseEvent*) {
    if (OnDoubleClick)
        OnDoubleClick();
}

void TPlotPanel::resizeEvent(QResizeEvent*) {
    // The layout comes first because OnResized may already use pixel mappings of the new size.
    LayOutChart();
    if (OnResized)
        OnResized();
}
