// Dispatch tables of the MirlCrossSections interfaces.

#include "Scofield/interfaces/MirlCrossSections.h"

#define COM_IDL_FILE "Scofield/interfaces/MirlCrossSections.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
