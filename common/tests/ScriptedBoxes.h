// A scripted message service installed for a test's lifetime.
#pragma once

#include "platform/ui/ScriptedMessageService.h"

#include <memory>

struct ScriptedBoxes {
    std::shared_ptr<ui::ScriptedMessageService> boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scope{boxes};
};

inline constexpr const char* AssertPrompt =
    "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
