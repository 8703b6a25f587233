// The Qt windows of the set-up module: the set-up form over its model (TSpControllerForm) and the
// hardware error form. installQtSetupForms makes Execute show them; the server's module calls it
// when it loads.
#pragma once

namespace vtsetup {

void installQtSetupForms();

} // namespace vtsetup
