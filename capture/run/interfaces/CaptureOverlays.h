// The interfaces and coclasses of the capture program's depth-profile overlays.
#pragma once

#define COM_IDL_FILE "capture/run/interfaces/CaptureOverlays.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
