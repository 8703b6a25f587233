// The interfaces, coclass and library identifiers of the MdbEditor type library.
#pragma once

#include "serialize/interfaces/VDataSer.h"

#define COM_IDL_FILE "dbeditor/interfaces/MdbEditor.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
