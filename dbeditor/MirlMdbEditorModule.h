// The MirlMdbEditor server module: the class table in registration order and the module object
// that serves class factories and self-registration. Only the library's exports (and tests of the
// class table) use it.
#pragma once

#include "platform/com/Server.h"

namespace dbeditor {

// The module of the editor library (created on first use, before any object exists).
com::ServerModule& mirlMdbEditorModule();

} // namespace dbeditor
