// The interfaces, coclasses and library identifiers of the VeltroSetup type library.
#pragma once

#define COM_IDL_FILE "VtSetup/interfaces/VeltroSetup.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
