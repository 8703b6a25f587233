// The main window's automation object: what the hosted controls read of the window by name
// (AppPath, CurrentProject, ViewCtl1). It holds the window weakly: once the window has gone (it
// calls disconnect) its members fail.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

namespace capture::main {

class MoldedMain;

com::ComPtr<IDispatch> MakeMoldedMainObject(MoldedMain& window);
// Cuts the object off its window.
void DisconnectMoldedMainObject(IDispatch* object);

} // namespace capture::main
