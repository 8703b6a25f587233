// The VeltroUsbController server module: its six classes in registration order and the module
// object that serves their class objects (the controller's a singleton) and self-registration.
#pragma once

#include "platform/com/Server.h"

namespace veltro {

com::ServerModule& veltroControllerModule();

// The module's end when no lock is held: the class objects are released (the controller is
// destroyed with its class object) and the thread service stopped; S_FALSE while locks remain.
// The next class-object request starts the module again.
HRESULT veltroControllerCanUnloadNow();

} // namespace veltro
