// The MirlViewer server module: the class table in registration order and the module object that
// serves class factories and self-registration. Only the library's exports (and tests of the
// class table) use it; the classes themselves know only the library's lock count
// (ServerObject.h).
#pragma once

#include "platform/com/Server.h"

namespace viewer {

// The module of the viewer library (created on first use, before any object exists).
com::ServerModule& mirlViewerModule();

// The creators of the controls' classes, installed by the library's Qt part when the library
// loads; until then a class is not available.
enum class Control { ViewCtl, DocCtl, Comptbl };
void setControlCreator(Control control, com::CreatorFn creator);
void setViewCtlCreator(com::CreatorFn creator);

} // namespace viewer
