// The joystick program runs once per user session: it holds the named mutex
// "{1F85FB16-2FC2-4FDB-AF88-46F6BDE67FBE}" for its whole run. A second start is told so and ends.
#pragma once

#include "platform/ipc/NamedMutex.h"

#include <memory>
#include <string>

namespace joystick {

inline constexpr const char* SingleInstanceMutexName = "{1F85FB16-2FC2-4FDB-AF88-46F6BDE67FBE}";

// The held mutex; null when another instance runs, after the error box "Error: <programFile>
// already running" (or the system's text when the mutex cannot be made).
std::unique_ptr<ipc::NamedMutex> ClaimSingleInstance(const std::string& programFile);

} // namespace joystick
