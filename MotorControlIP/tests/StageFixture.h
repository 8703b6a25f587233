// For the stage tests: a registry and a runtime folder of the test's own (so its named objects
// meet no other test's), the simulator on a free port with this user's configuration pointing at
// it, the process clock at the simulator's pace, and the process's connection state closed
// before and after.
#pragma once

#include "MotorControlIP/CompumotorRegistry.h"
#include "MotorControlIP/CompumotorUtil.h"
#include "platform/testsupport/TestSupport.h"
#include "sim/sixk/testsupport/ScaledClock.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stagetest {

class RuntimeFolder {
public:
    RuntimeFolder() {
        setenv("VELTRO_IPC_DIR", (m_dir.path() / "ipc").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
        setenv("VELTRO_LOOPBACK_ONLY", "1", 1); // the default controller address is never dialled
    }
    const testsupport::TempDir& dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
};

// A loopback port that refuses every connection: bound, never listening, for as long as the
// object lives.
class RefusedPort {
public:
    RefusedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback port to refuse on";
        m_port = ntohs(address.sin_port);
    }
    ~RefusedPort() { ::close(m_fd); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

class StageFixture : public ::testing::Test {
protected:
    explicit StageFixture(std::vector<std::string> simArguments = {})
        : m_sim(std::move(simArguments)),
          m_clock(std::make_shared<sim6k::ScaledClock>(m_sim.timeScale())) {
        vmc::CloseConnectionState();
        vmc::WriteRegistryString("IpAddress", "127.0.0.1");
        vmc::WriteRegistryString("Port", std::to_string(m_sim.port()));
    }
    ~StageFixture() override { vmc::CloseConnectionState(); }

    std::string history() { return m_sim.control("history"); }

    testsupport::ScopedRegistry m_registry;
    RuntimeFolder m_runtime;
    sim6k::SimProcess m_sim;
    thread::ScopedClock m_clock;
};

} // namespace stagetest
