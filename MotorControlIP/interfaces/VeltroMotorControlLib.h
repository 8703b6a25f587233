// The interfaces, coclasses and library identifiers of the VeltroMotorControlLib type library.
#pragma once

#define COM_IDL_FILE "MotorControlIP/interfaces/VeltroMotorControlLib.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
