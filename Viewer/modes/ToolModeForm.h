// What every tool mode (integrate, differentiate, smooth, satellite subtraction, add and
// subtract spectra) does with the "Tool Parameters" form on entering and leaving.
#pragma once

#include "platform/chart/EventList.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

// Newsetup: loads the form when it is not loaded, gives it the view and calls SetFormMode with
// the mode code.
void SetUpToolForm(IDispatch* view, const std::string& code);

// By ShoFrm: 0 hides the form (loading it when needed) and runs execute; 1 shows it modeless,
// owned by the view's MParent, at the view's Doctop and Docleft, and returns the binding of its
// "&Do It" to execute; 2 hides it; any other value does nothing. The returned subscription is
// empty but for 1.
[[nodiscard]] chart::Subscription ShowToolForm(int16_t shoFrm, IDispatch* view,
                                               const std::function<void()>& execute);

// Leaving: when the form is loaded, sets its EnteringAnotherToolMode, unloads it (which saves the
// tool's preferences) and drops the instance, so that the next use starts from a fresh form.
void UnloadToolForm();

} // namespace viewer
