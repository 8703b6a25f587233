// The VeltroMotorControlLib server module: its class table in registration order and the module
// object that serves class factories and self-registration.
#pragma once

#include "platform/com/Server.h"

namespace vmc {

com::ServerModule& motorServerModule();

} // namespace vmc
