// The capture program's main window automation interface (MirlCapture.idl).
#pragma once

#define COM_IDL_FILE "capture/main/interfaces/MirlCapture.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
