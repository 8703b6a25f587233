// The automation object of a window's pop-up menu, for late-bound callers such as the view's
// modes (view.Popx1.Show x, y, in twips). Items are reached by position from 0, a position outside
// the menu raising error 9; a chosen item's index reaches the sinks of IPopupMenuEvents. The
// object is made on the first call and kept by the menu, so every call for one menu answers the
// same object; once the menu has gone, every member fails with "The pop-up menu has gone.".
#pragma once

#include "platform/ui/PopupMenu.h"
#include "platform/ui/UiAutomation.h"

namespace ui {

com::ComPtr<IPopupMenuObject> toAutomation(PopupMenu& menu);

} // namespace ui
