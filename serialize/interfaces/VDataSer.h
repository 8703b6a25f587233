// The interfaces, coclass and library identifiers of the VDataSer type library.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/dao/Automation.h"
#include "serialize/interfaces/VDataSerTypes.h"

#define COM_IDL_FILE "serialize/interfaces/VDataSer.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
