// The MirlCrossSections server module: the class table in registration order and the module
// object that serves class factories and self-registration. Only the library's exports (and tests
// of the class table) use it; the classes know only the library's lock count (ServerObject.h).
#pragma once

#include "platform/com/Server.h"

namespace scofield {

// The module of the library (created on first use, before any object exists).
com::ServerModule& mirlCrossSectionsModule();

} // namespace scofield
