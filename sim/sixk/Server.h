// The simulator's event loop: the controller on the four loopback ports of its Ethernet interface
// (platform/sixk/Protocol.h: the variable port, the command port, the status port and the
// watchdog port) and on a pseudo-terminal for the serial dialogue; control lines on a loopback
// control port of its own and on standard input, never on the controller's ports; a simulated
// clock that runs `timeScale` times faster than real time; and the faults that belong to the link
// (dropped connections, a controller fallen silent, late replies, short status records).
#pragma once

#include "sim/sixk/Controller.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sim6k {

struct ServerOptions {
    // The control port; the controller's ports are the four above it (5001 to 5004 by default).
    // 0: a free set of five.
    uint16_t basePort = 5000;
    bool serial = true;
    bool controlFromStdin = true;
    double timeScale = 1.0;
    ControllerOptions controller;
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t basePort() const;
    uint16_t controlPort() const { return basePort(); }
    uint16_t commandPort() const;
    // The pseudo-terminal's device path ("" without serial).
    std::string serialDevice() const;
    // Runs until `stop()` is called or a termination signal arrives.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sim6k
