// Dispatch tables of the VeltroController interfaces.

#include "VeltroCyUsbController/interfaces/VeltroController.h"

#define COM_IDL_FILE "VeltroCyUsbController/interfaces/VeltroController.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
