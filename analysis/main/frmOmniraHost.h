// The automation object of a main window (the host reference given to its controls).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

class frmOmnira;

com::ComPtr<IDispatch> makeOmniraHost(frmOmnira& window);
