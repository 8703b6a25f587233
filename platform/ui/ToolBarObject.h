// The automation object of a window's tool bar, for late-bound callers such as the view's modes:
//   view.MDocBar.Bands("mnuGBand").Tools("mnuZoom").Checked = True
// Bands, tools and their state are the bar's (ToolBar.h): names compared without regard to case,
// a missing name raising error 5 and a position past the end error 9. The bar's clicks, committed
// texts, new layouts and opened drop-downs reach the sinks of IToolBarEvents. The object is made
// on the first call and kept by the bar, so every call for one bar answers the same object; once
// the bar has gone, every member fails with "The tool bar has gone.".
#pragma once

#include "platform/ui/ToolBar.h"
#include "platform/ui/UiAutomation.h"

namespace ui {

com::ComPtr<IToolBarObject> toAutomation(ToolBar& bar);

} // namespace ui
