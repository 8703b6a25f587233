// The plot of the fitting window's chart: the widget on which the spectrum and its series are
// drawn, the parent of the peak boxes and of the feedback overlay. Its owner (TSpecWnd) paints it
// and handles its mouse.
#pragma once

#include <QWidget>
#include <functional>

class QMouseEvent;
class QPainter;

class TPlotPanel : public QWidget {
public:
    explicit TPlotPanel(QWidget* parent);

    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMousePress;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseRelease;
    std::function<void()> OnDoubleClick;
    std::function<void()> OnResized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
