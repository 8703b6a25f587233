#include "DataRed/FitWindow/PlotPanel.h"

#include <QMouseEvent>
#include <QPainter>

TPlotPanel::TPlotPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("PlotPanel");
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void TPlotPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter);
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
    if (OnResized)
        OnResized();
}
