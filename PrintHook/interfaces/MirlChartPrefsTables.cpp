// Dispatch tables of the MirlChartPrefs interfaces.

#include "PrintHook/interfaces/MirlChartPrefs.h"

#define COM_IDL_FILE "PrintHook/interfaces/MirlChartPrefs.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
