// The interfaces, coclass and library identifiers of the viewer library's type library.
#pragma once

#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "Viewer/interfaces/MirlViewerTypes.h"

#define COM_IDL_FILE "Viewer/interfaces/MirlViewer.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
