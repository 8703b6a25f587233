// The interfaces of TestInterfaces.idl that the object model's tests implement and call.
#pragma once

#define COM_IDL_FILE "platform/com/tests/TestInterfaces.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
