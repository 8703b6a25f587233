#include "VeltroCyUsbController/USB_Driver/AdapterHandle.h"

#include "common/DebugTrace.h"
#include "platform/registry/Registry.h"

namespace veltro {

namespace {

// The device the configuration value names; null with the reason when it does not open.
DeviceHandle openDevice(const std::string& path, std::error_code& error) {
    const auto address = usb::parseDeviceAddress(path);
    if (!address) {
        error = std::make_error_code(path.empty() ? std::errc::no_such_device
                                                  : std::errc::invalid_argument);
        return nullptr;
    }
    return usb::openDevice(*address, error);
}

} // namespace

std::string DevicePath() {
    reg::Key key;
    std::string path;
    if (key.open(HKEY_LOCAL_MACHINE, ConfigurationKeyPath) != ERROR_SUCCESS ||
        reg::getString(key.get(), UsbDeviceValueName, &path) != ERROR_SUCCESS)
        return {};
    return path;
}

bool DevicePresent() {
    std::error_code error;
    return openDevice(DevicePath(), error) != nullptr;
}

AdapterHandleManagerImplementation& AdapterHandleManagerImplementation::Instance() {
    static auto* manager = new AdapterHandleManagerImplementation; // lives as long as the process
    return *manager;
}

DeviceHandle AdapterHandleManagerImplementation::GetSharedHandle() {
    const std::lock_guard lock(m_lock);
    if (m_handle && m_handle->connected())
        return m_handle;
    const std::string path = DevicePath();
    std::error_code error;
    m_handle = openDevice(path, error);
    m_openError = error;
    m_unsettled = false; // a new connection starts clean
    if (!m_handle)
        common::debugTrace(
            "AdapterHandleManagerImplementation CreateFile failure(%x) for path '%s'",
            unsigned(error.value()), path.c_str());
    else
        common::debugTrace("AdapterHandleManagerImplementation opens file to spi adapter");
    return m_handle;
}

std::error_code AdapterHandleManagerImplementation::LastOpenError() {
    const std::lock_guard lock(m_lock);
    return m_openError;
}

void AdapterHandleManagerImplementation::SettlePipes(const DeviceHandle& device) {
    if (!m_unsettled.exchange(false))
        return;
    device->resetPipe(usb::ResponsePipe);
    device->resetPipe(usb::SamplePipe);
}

void AdapterHandleManagerImplementation::AddReference() {
    const int count = ++m_references;
    common::debugTrace("AdapterHandleManagerImplementation reference count incremented: %d", count);
}

void AdapterHandleManagerImplementation::Release() {
    const std::lock_guard lock(m_lock);
    const int count = --m_references;
    if (count > 0) {
        common::debugTrace("AdapterHandleManagerImplementation reference count decremented: %d",
                           count);
        return;
    }
    m_handle.reset();
    common::debugTrace("AdapterHandleManagerImplementation handle to adapter closed");
}

} // namespace veltro
