// What the capture tests against the simulators share, whichever simulators they start: a
// runtime folder of the test's own, and the configuration's 6K controller pointed at
// veltro-sim-6k on its loopback port.
#pragma once

#include "MotorControlIP/CompumotorRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace capturetest {

// Named objects and runtime sockets of the test's own, for the test and the children it starts.
class RuntimeFolder {
public:
    RuntimeFolder() {
        ::setenv("VELTRO_IPC_DIR", (m_dir.path() / "ipc").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
    }
    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
};

// Points the 6K controller of the registry in force at the simulator: the loopback address and
// the simulator's port.
inline void pointStageController(const sim6k::SimProcess& stage) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, vmc::ControllerKey), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "IpAddress", "127.0.0.1"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "Port", std::to_string(stage.port())), ERROR_SUCCESS);
}

} // namespace capturetest
