#include "platform/sixk/ComSrvError.h"

#include <array>

namespace sixk {

std::string ComSrvErrorText(int code) {
    static constexpr std::array<const char*, 20> negative = {
        "Bad Ethernet connection due to socket error",
        "Ethernet connection was shut down",
        "Connection attempt failed",
        "Maximum number of Ethernet connections exceeded",
        "Ethernet or RS232 connection not yet established",
        "No filename specified",
        "Unable to locate specified file",
        "Unable to open specified file",
        "Unable to ping Ethernet connection",
        "Unable to create Ethernet socket",
        "Invalid parameter passed to function",
        "Unable to create or connect Ethernet watchdog socket",
        "Unable to create or connect Ethernet fast status socket",
        "Unable to create or connect Ethernet alarm socket",
        "Unable to create or connect Ethernet command socket",
        "Unable to create client ring buffer for Ethernet command socket",
        "SetWatchdog returns this error when Windows runs out of timers.",
        "Unable to write due to XOFF condition (Gemini server only)",
        "WriteBlocking timed out",
        "SendFileBlocking was canceled",
    };
    if (code == 0)
        return "Communications timeout";
    if (code < 0 && code >= -int(negative.size()))
        return negative[std::size_t(-code - 1)];
    return "Unrecognized error code";
}

} // namespace sixk
