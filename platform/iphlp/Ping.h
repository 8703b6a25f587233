// One ICMP echo to an IPv4 address: through an ICMP datagram socket, or a raw ICMP socket where
// the system keeps datagram sockets from this user's group and the process may open raw ones.
// Under VELTRO_LOOPBACK_ONLY only 127/8 is pinged.
#pragma once

#include <chrono>
#include <string>

namespace iphlp {

struct PingResult {
    bool ok = false;
    std::string message; // why it failed
    double roundTripMs = 0;
};

PingResult ping(const std::string& dottedAddress,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace iphlp
