// The "3D View Properties" window of a chart: zoom, rotation, elevation and perspective.
#pragma once

#include "platform/chart/control/ChartControl.h"

class QWidget;

namespace viewerforms {

// Shows the window on the chart, modeless; it unloads itself with "&Done".
void Show3DViewProperties(QWidget* owner, const com::ComPtr<ITChart>& chart);

} // namespace viewerforms
