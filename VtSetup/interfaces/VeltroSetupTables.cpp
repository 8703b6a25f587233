// Dispatch tables of the VeltroSetup interfaces.

#include "VtSetup/interfaces/VeltroSetup.h"

#define COM_IDL_FILE "VtSetup/interfaces/VeltroSetup.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
