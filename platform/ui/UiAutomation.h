// The interfaces of UiAutomation.idl: the automation objects of a window's tool bar and pop-up
// menus (made by ui::toAutomation, ToolBarObject.h and PopupMenuObject.h).
#pragma once

#include "platform/com/ComPtr.h"

#define COM_IDL_FILE "platform/ui/UiAutomation.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
