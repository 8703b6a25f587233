// The interfaces, coclass and library identifiers of the MirlProfile type library.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"

#define COM_IDL_FILE "profile/interfaces/MirlProfile.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
