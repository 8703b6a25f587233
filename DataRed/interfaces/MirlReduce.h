// The interfaces, coclass and library identifiers of the MirlReduce type library.
#pragma once

#include "DataRed/interfaces/MirlReduceIds.h"
#include "DataRed/interfaces/MirlReduceTypes.h"

#define COM_IDL_FILE "DataRed/interfaces/MirlReduce.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
