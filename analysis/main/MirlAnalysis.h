// The main window's automation interface (MirlAnalysis.idl).
#pragma once

#define COM_IDL_FILE "analysis/main/MirlAnalysis.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
