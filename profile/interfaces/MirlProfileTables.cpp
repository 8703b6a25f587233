// Dispatch tables of the MirlProfile interfaces.

#include "profile/interfaces/MirlProfile.h"

#define COM_IDL_FILE "profile/interfaces/MirlProfile.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
