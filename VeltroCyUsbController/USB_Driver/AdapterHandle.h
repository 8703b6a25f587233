// The one open device of the electronics that all command objects of the process share.
//
// The device is found by its configuration value: the text `UsbDevice` of
// HKEY_LOCAL_MACHINE\SOFTWARE\Norvane\Veltro\Configuration, "usb:VID:PID" for the electronics
// or "sim:/path/socket" for the simulator (platform/usb/Device.h). The handle opens on the first
// transfer of the process; a failed open, or a device that has gone since, is opened again at the
// next transfer, so that electronics plugged in later are found without reloading the server.
#pragma once

#include "platform/usb/Device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace veltro {

inline constexpr const char* ConfigurationKeyPath = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* UsbDeviceValueName = "UsbDevice";

using DeviceHandle = std::shared_ptr<usb::Device>; // null: the invalid handle

// The device's configuration value, looked up anew at every call; empty when it is not set.
std::string DevicePath();
// Whether the device can be opened now (it is opened and closed again at once).
bool DevicePresent();

class AdapterHandleManagerImplementation {
public:
    // The process-wide manager, made on first use and kept while the server is loaded.
    static AdapterHandleManagerImplementation& Instance();

    // The shared handle, opened when none is held or the one held has gone; null when the device
    // cannot be opened.
    DeviceHandle GetSharedHandle();
    void AddReference();
    // At the last reference the handle is closed.
    void Release();
    int ReferenceCount() const { return m_references.load(); }
    // Why the last open failed.
    std::error_code LastOpenError();

    // An exchange that did not end cleanly may have left frames of its own in the response and
    // sample pipes; the next exchange resets both pipes before it sends (SettlePipes).
    void PipesUnsettled() { m_unsettled = true; }
    void SettlePipes(const DeviceHandle& device);

private:
    AdapterHandleManagerImplementation() = default;

    std::mutex m_lock;
    DeviceHandle m_handle;
    std::error_code m_openError;
    std::atomic<int> m_references{0};
    std::atomic<bool> m_unsettled{false};
};

// One reference on the shared handle, held by each command object for its lifetime.
class AdapterFileHandle {
public:
    AdapterFileHandle() { AdapterHandleManagerImplementation::Instance().AddReference(); }
    AdapterFileHandle(const AdapterFileHandle&) : AdapterFileHandle() {}
    AdapterFileHandle& operator=(const AdapterFileHandle&) = default;
    ~AdapterFileHandle() { AdapterHandleManagerImplementation::Instance().Release(); }

    DeviceHandle Get() const {
        return AdapterHandleManagerImplementation::Instance().GetSharedHandle();
    }
};

} // namespace veltro
