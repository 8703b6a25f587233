// Dispatch tables of the viewer library's interfaces.

#include "Viewer/interfaces/MirlViewer.h"

#define COM_IDL_FILE "Viewer/interfaces/MirlViewer.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
