// The simulator backend of usb::Device: the transfers travel as frames (SimFrame.h) over a Unix
// stream socket to the electronics simulator. A receiving thread sorts the device's frames into
// one queue per endpoint; an IN transfer takes the next frame of its endpoint.
#pragma once

#include "platform/usb/Device.h"

#include <memory>
#include <string>
#include <system_error>

namespace usb {

// Connects to the simulator's socket; null with the reason (ENOENT, ECONNREFUSED, ...) when it
// cannot.
std::shared_ptr<Device> openSimDevice(const std::string& socketPath, std::error_code& error);

} // namespace usb
