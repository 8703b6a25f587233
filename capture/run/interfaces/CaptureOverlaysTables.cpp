// Dispatch tables of the capture program's overlay interfaces.

#include "capture/run/interfaces/CaptureOverlays.h"

#define COM_IDL_FILE "capture/run/interfaces/CaptureOverlays.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
