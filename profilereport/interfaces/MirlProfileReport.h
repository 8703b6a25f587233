// The interfaces, coclasses and library identifiers of the MirlProfileReport type library.
#pragma once

#include "platform/com/Types.h"

#define COM_IDL_FILE "profilereport/interfaces/MirlProfileReport.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
