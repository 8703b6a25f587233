// The interfaces, coclass and library identifiers of the MirlChartPrefs type library.
#pragma once

#include "platform/chart/control/ChartControl.h"

#define COM_IDL_FILE "PrintHook/interfaces/MirlChartPrefs.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
