// The MirlProfileReport server module: the class table and the module object that serves class
// factories and self-registration.
#pragma once

#include "platform/com/Server.h"

namespace profilereport {

com::ServerModule& mirlProfileReportModule();

} // namespace profilereport
