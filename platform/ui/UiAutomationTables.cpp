// Dispatch tables of the tool bar's and pop-up menus' interfaces.

#include "platform/ui/UiAutomation.h"

#define COM_IDL_FILE "platform/ui/UiAutomation.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
