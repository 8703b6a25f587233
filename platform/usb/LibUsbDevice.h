// The libusb-1.0 backend of usb::Device: the first present device with the given vendor and
// product identifiers, its interface 0 claimed, transfers submitted asynchronously so that a
// reset of the pipe can cancel one in progress.
#pragma once

#include "platform/usb/Device.h"

#include <cstdint>
#include <memory>
#include <system_error>

namespace usb {

// Null with the reason (ENODEV when no such device is present, EACCES when it may not be
// opened, ...) when the device cannot be opened.
std::shared_ptr<Device> openLibUsbDevice(uint16_t vendorId, uint16_t productId,
                                         std::error_code& error);

} // namespace usb
