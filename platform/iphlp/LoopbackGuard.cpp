#include "platform/iphlp/LoopbackGuard.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

namespace iphlp {

bool loopbackOnly() {
    const char* value = std::getenv("VELTRO_LOOPBACK_ONLY");
    return value && *value && std::strcmp(value, "0") != 0;
}

bool destinationAllowed(uint32_t addressNetworkOrder) {
    return !loopbackOnly() || (ntohl(addressNetworkOrder) >> 24) == 127;
}

} // namespace iphlp
