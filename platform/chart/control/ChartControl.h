// The chart control as automation objects: an ITChart over a chart::Chart, and the objects its
// members hand out (axes, titles, pens, fonts, series, ...), each a counted reference of its own
// that keeps the chart alive. Every member goes through the chart's property access, so a failure
// hook set on the chart (Chart::setFailureHook) fails a member call by its path: a value member by
// the property's path ("AxisLeft.Labels.Font.Height"), a sub-object read by the object's path
// ("AxisLeft.Labels"), a title's line list by "Header.Text", and a member that is no property by
// its object's path and its name ("Series0.AddXY", "SeriesCount", "Zoom.ZoomRect", "Canvas.Line"):
// reads as Get, changes as Set. An ISeries stands for a position in the chart's series list. Every
// change through the control tells the chart's views (Chart::changed). The chart object is the
// source of ITChartEvents: the chart's mouse, series click, after-draw and axis label events reach
// the sinks advised to it, axes numbered as EAxisType.
#pragma once

#include "platform/chart/Chart.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Object.h"

#include <functional>
#include <memory>

using OLE_COLOR = ULONG;

#define COM_IDL_FILE "platform/chart/control/ChartControl.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE

namespace chart {

// What the control does for the members that reach beyond the model: ShowEditor opens the chart's
// own editor, Export.SaveToMetafile writes the chart's picture to a file (throwing on failure),
// Export.CopyToClipboardMetafile puts it on the clipboard (the Qt layer installs these; without
// one the call fails with E_NOTIMPL); Repaint redraws the widget showing the chart (nothing
// without one).
struct ControlHooks {
    std::function<void(const std::shared_ptr<Chart>&, LONG seriesIndex)> showEditor;
    std::function<void()> repaint;
    std::function<void(Chart&, const std::string& fileName)> savePicture = {};
    std::function<void(Chart&)> copyPicture = {};
};

// The control's chart object over a chart.
com::ComPtr<ITChart> createChartControl(std::shared_ptr<Chart> chart, ControlHooks hooks = {});
// The chart behind a chart object made here; null for any other object.
std::shared_ptr<Chart> chartOf(ITChart* control);

// The class object of the TChart coclass: it creates a control over a new chart, so that a client
// can create a chart by CLSID ("on the spot", without a window).
HRESULT createChartInstance(IUnknown* outer, REFIID riid, void** ppv);
// Serves the TChart class to CoCreateInstance for the life of the process; calling it again
// changes nothing.
void registerChartClass();

// The lock count of the control's objects: raised by every live one.
com::ModuleLock& chartControlLock();

} // namespace chart
