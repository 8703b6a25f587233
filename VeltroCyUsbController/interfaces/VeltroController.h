// The interfaces, coclasses and library identifiers of the VeltroController type library.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroControllerTypes.h"

#define COM_IDL_FILE "VeltroCyUsbController/interfaces/VeltroController.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
