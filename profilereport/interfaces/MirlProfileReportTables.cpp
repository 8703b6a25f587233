// Dispatch tables of the MirlProfileReport interfaces.

#include "profilereport/interfaces/MirlProfileReport.h"

#define COM_IDL_FILE "profilereport/interfaces/MirlProfileReport.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
