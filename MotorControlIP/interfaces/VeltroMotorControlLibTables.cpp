// Dispatch tables of the VeltroMotorControlLib interfaces.

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"

#define COM_IDL_FILE "MotorControlIP/interfaces/VeltroMotorControlLib.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE
