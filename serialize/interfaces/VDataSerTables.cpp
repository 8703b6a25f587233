// Dispatch tables of the VDataSer interfaces.

#include "serialize/interfaces/VDataSer.h"

#define COM_IDL_FILE "serialize/interfaces/VDataSer.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
