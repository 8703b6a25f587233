// The workplace's network rule made checkable: with the environment variable
// VELTRO_LOOPBACK_ONLY set to anything but "" or "0" (tests and ./run set it), the network layers
// refuse every destination outside 127.0.0.0/8 before a packet leaves. Without it every
// destination is allowed, as a workstation beside its instrument needs.
#pragma once

#include <cstdint>

namespace iphlp {

bool loopbackOnly();

// addressNetworkOrder: an IPv4 address as the sockets API holds it (s_addr).
bool destinationAllowed(uint32_t addressNetworkOrder);

} // namespace iphlp
