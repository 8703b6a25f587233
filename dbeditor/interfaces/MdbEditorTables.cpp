// Dispatch tables of the MdbEditor interfaces.

#include "dbeditor/interfaces/MdbEditor.h"

#define COM_IDL_FILE "dbeditor/interfaces/MdbEditor.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
