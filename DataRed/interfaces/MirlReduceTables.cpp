// Dispatch tables of the MirlReduce interfaces.

#include "DataRed/interfaces/MirlReduce.h"

#define COM_IDL_FILE "DataRed/interfaces/MirlReduce.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
