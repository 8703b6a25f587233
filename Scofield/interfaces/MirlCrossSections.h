// The interfaces, coclass and library identifiers of the MirlCrossSections type library.
#pragma once

#define COM_IDL_FILE "Scofield/interfaces/MirlCrossSections.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
