// Which of the view control's two charts is in front, as the check tool mnuCToggle of band
// mnuGBand shows it: checked while the depth chart is shown. The depth members of ViewCtl run
// these rules on the tool bar ActiveBar1; DepthCharts is what they do to the charts. A tool bar
// without the tool fails with vb::Error 5 before anything changes.
#pragma once

#include "platform/ui/PopupMenu.h"
#include "platform/ui/ToolBar.h"

#include <cstdint>
#include <vector>

class ViewCtl;

namespace viewctl {

class DepthCharts {
public:
    virtual ~DepthCharts() = default;
    // Shows the depth chart and hides the spectrum chart (true), or the other way round.
    virtual void showDepthChart(bool depth) = 0;
    // Rebuilds the depth chart (RecomputeDP).
    virtual void recompute() = 0;
    // Removes every series of the depth chart.
    virtual void clearDepthChart() = 0;
};

ui::Tool& depthToggle(const ui::ToolBar& bar);
// IsDPloaded: the depth chart is in front.
bool depthLoaded(const ui::ToolBar& bar);
// The toggle: the spectrum chart when the depth chart is in front, else the depth chart, rebuilt.
void toggleDepthChart(const ui::ToolBar& bar, DepthCharts& charts);
// ShowChart: 1 the depth chart (rebuilt), any other mode the spectrum chart.
void showChart(const ui::ToolBar& bar, DepthCharts& charts, int16_t mode);
// ClearDP: while the depth chart is in front, its series go and the spectrum chart comes back.
void clearDepth(const ui::ToolBar& bar, DepthCharts& charts);
// DPList: the toggle made available or not.
void enableDepthToggle(const ui::ToolBar& bar, bool enabled);
// SetOmniraMode: while the depth chart is in front, the toggle reaches the bar's click handlers
// as a click on it does.
void leaveDepthChart(const ui::ToolBar& bar);

// The items of the depth chart's pop-up menu DPPop.
const std::vector<ui::MenuItemLayout>& depthMenuItems();

// The toggle on the view control's own tool bar and charts: what the tool mnuCToggle, the item
// "Toggle Depth Profile" of DPPop and item 1 of a host's pop-up menu do.
void toggleDepthChart(ViewCtl& view);

} // namespace viewctl
