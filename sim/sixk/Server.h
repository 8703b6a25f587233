// The simulator's event loop: the controller on a loopback TCP port (framed as
// platform/sixk/Wire.h) and on a pseudo-terminal for the serial dialogue, control lines from
// standard input, a simulated clock that runs `timeScale` times faster than real time, and the
// faults that belong to the link (dropped connections, late replies, short fast-status records).
#pragma once

#include "sim/sixk/Controller.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sim6k {

struct ServerOptions {
    uint16_t port = 5002; // 0: any free port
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

    uint16_t port() const;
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
