// The view control's command routines that its source files share: the tool bar's dispatcher
// (ViewCtlToolBar.cpp), the measuring of a found peak (ViewCtlPopups.cpp) and the binding of the
// chart and the host's pop-up menu to their handlers (ViewCtlEvents.cpp).
#pragma once

#include "Viewer/ViewLateBound.h"
#include "Viewer/view/ViewCtl.h"

#include <string>

namespace ui {
class Tool;
}

struct ViewCtl::ToolBarPart {
    // The dispatcher: the command of a tool, found by the tool's name without regard to case.
    static void click(ViewCtl& view, ui::Tool& tool);
    // The same for a tool name that the tool bar may not hold: it re-enters the current mode.
    static void run(ViewCtl& view, const std::string& name);
    // The spectrum chart and the depth chart swapped, the tool mnuCToggle flipped.
    static void toggleDepthChart(ViewCtl& view);

    struct Commands; // the commands of the table, in ViewCtlToolBar.cpp
};

struct ViewCtl::PopupPart {
    // An area peak with its background object and a label for one found peak; null when the area
    // cannot be measured (after its message) or a later step failed.
    static com::ComPtr<IPeak> measureFoundPeak(ViewCtl& view, IPeakDescriptor& descriptor,
                                               ISpectrumDataset& spectrum, LONG bgtype,
                                               IDispatch* chart);
};

struct ViewCtl::EventsPart {
    // The handlers of the chart in GSControl, following it when a host binds another one.
    static void bindChart(ViewCtl& view);
    // The click of the host's pop-up menu, when the menu raises one.
    static void bindPopMenu(ViewCtl& view);
    // A click on a series of GSControl: its spectrum made current and selected.
    static void seriesClicked(ViewCtl& view, SHORT series);
    // The right button released over graph1 at (x, y) pixels: the depth-profile menu.
    static void depthMenu(ViewCtl& view, int32_t x, int32_t y);
};
