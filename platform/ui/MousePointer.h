// The screen's mouse pointer (Screen.MousePointer): one value for the process, shown through the
// message service (MessageService::showMousePointer), and the hourglass held for a scope.
//
//   {
//       const ui::WaitCursor busy;   // Screen.MousePointer = 11
//       fill();
//   }                                // the pointer it replaced is back, also after an exception
#pragma once

#include "platform/ui/MessageService.h"

namespace ui {

// The pointer last set (Default when none was).
MousePointer screenMousePointer();
// Sets the pointer and shows it through the current service.
void setScreenMousePointer(MousePointer pointer);

// Shows the hourglass for its lifetime and then the pointer it replaced.
class WaitCursor {
public:
    WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor();

private:
    MousePointer m_previous;
};

} // namespace ui
