// The desktop's top-level windows on an X11 display, for the hand-over to the analysis program:
// the window manager's client list (_NET_CLIENT_LIST) or, without one, the root window's
// children, each with the process that made it (_NET_WM_PID) and its title (_NET_WM_NAME, else
// WM_NAME); a window is brought forward through the window manager (_NET_ACTIVE_WINDOW) and
// raised and focused directly.
#pragma once

#include "capture/commands/AnalysisHandOver.h"

#include <memory>
#include <string>

namespace capture::commands {

class XcbWindows : public WindowSystem {
public:
    // Connects to the display named (empty: $DISPLAY); throws std::runtime_error without one.
    explicit XcbWindows(const std::string& display = {});
    ~XcbWindows() override;

    std::vector<TopWindow> TopLevelWindows() override;
    bool Activate(uint64_t id) override;

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

// The windows of $DISPLAY, or null when there is no X11 display to reach.
std::shared_ptr<WindowSystem> DesktopWindows();

} // namespace capture::commands
