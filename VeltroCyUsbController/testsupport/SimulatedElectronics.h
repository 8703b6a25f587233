// The electronics for a test: a registry store of the test's own whose configuration names the
// simulator, and veltro-sim-spectrometer running as a child process on a private socket (ended
// with the object, also when the test fails).
#pragma once

#include "VeltroCyUsbController/USB_Driver/AdapterHandle.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltro::testing {

// Points the configuration's USB device at the text.
inline void setUsbDevice(const std::string& address) {
    reg::Key key;
    key.create(HKEY_LOCAL_MACHINE, ConfigurationKeyPath);
    reg::setString(key.get(), UsbDeviceValueName, address);
}

// Block bytes 2 to 9 that centre the detector on Au 4f7/2 (83.98 eV) at resolution 3 (pass
// energy 163.1 eV) with the lens focused and the X-rays on, for the built-in constants (supply
// 8701, 40 codes per volt).
inline std::array<uint8_t, 8> goldSettings() {
    const double v0 = 1486.6 - 83.98 - 163.1;
    const int code0 = int(v0 * 40);
    const int code1 = int((0.511811 * v0 + 217.363701) * 40);
    return {
        uint8_t(code0), uint8_t(code0 >> 8), 0x01, uint8_t(code1), uint8_t(code1 >> 8), 0, 0x10, 0};
}

class SimulatedElectronics {
public:
    explicit SimulatedElectronics(std::vector<std::string> arguments = {}, bool start = true)
        : m_arguments(std::move(arguments)) {
        setUsbDevice("sim:" + (m_dir / "spectrometer.sock").string());
        if (start)
            this->start();
    }
    void start() { m_sim = std::make_unique<simspec::SimulatorProcess>(m_dir.path(), m_arguments); }
    simspec::SimulatorProcess& sim() { return *m_sim; }
    const testsupport::TempDir& dir() const { return m_dir; }

private:
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::vector<std::string> m_arguments;
    std::unique_ptr<simspec::SimulatorProcess> m_sim;
};

} // namespace veltro::testing
