// The "3D View Properties" window (frm3D) of a chart: the Zoom, Rotation, Elevation and
// Perspective of the chart's 3D view on four scroll bars, and the chart's own editor. Moving a bar
// changes the chart at once; a value of the chart outside a bar's range leaves the bar where it is.
#pragma once

#include "platform/chart/control/ChartControl.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QScrollBar;
class QWidget;

namespace viewerforms {

class frm3D : public forms::Form<QDialog> {
public:
    explicit frm3D(QWidget* parent = nullptr);

    // The write accessor of GSControl: the bars take the chart's 3D view; a null chart is ignored.
    void GSControl(com::ComPtr<ITChart> chart);
    // Each moves its bar when the value lies within the bar's range.
    void Zoom(int16_t value);
    void Rotation(int16_t value);
    void Elevation(int16_t value);
    void Perspective(int16_t value);

    // The buttons.
    void ChartEditor();
    void Done();

    enum Bar { ZoomBar, RotBar, ElevBar, PerpBar, BarCount };

private:
    void buildLayout();
    void moveBar(Bar bar, int16_t value);
    void barMoved(Bar bar, int value);
    com::ComPtr<IAspect> view3D() const;

    com::ComPtr<ITChart> m_chart;
    std::array<QScrollBar*, BarCount> m_bars{}; // owned by the window
};

// Shows the window on the chart, modeless; it unloads itself with "&Done".
void Show3DViewProperties(QWidget* owner, const com::ComPtr<ITChart>& chart);

} // namespace viewerforms
