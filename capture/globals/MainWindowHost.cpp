#include "capture/globals/MainWindowHost.h"

#include <utility>

namespace capture {

namespace {

MainWindowHost*& installed() {
    static MainWindowHost* host = nullptr;
    return host;
}

} // namespace

MainWindowHost& mainWindow() {
    static MainWindowHost none;
    MainWindowHost* host = installed();
    return host ? *host : none;
}

MainWindowHost* SetMainWindowHost(MainWindowHost* host) {
    return std::exchange(installed(), host);
}

} // namespace capture
