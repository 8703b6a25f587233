// Dispatch tables of the chart control's interfaces.

#include "platform/chart/control/ChartControl.h"

#define COM_IDL_FILE "platform/chart/control/ChartControl.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
