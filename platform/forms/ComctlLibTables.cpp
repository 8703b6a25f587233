// Dispatch tables of the tree control's interfaces.

#include "platform/forms/TreeView.h"

#define COM_IDL_FILE "platform/forms/ComctlLib.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
