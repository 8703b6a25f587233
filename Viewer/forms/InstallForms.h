// Installs every Qt form of the viewer behind its hook of the Qt-free library, and the loaded
// state of the Qt forms behind viewer::IsFormLoaded. The library's server does it when it is
// loaded; a program that links the view statically calls it once before it makes a view.
#pragma once

namespace viewerforms {

void InstallForms();

} // namespace viewerforms
