// The IP helper functions the stage motion code calls, over rtnetlink: the interface that routes
// towards an address, the IPv4 neighbour (ARP) table, and adding a static entry to it. Results are
// 0 or the system's error number; systemText gives its text. Adding an entry needs the network
// administration capability: without it the call fails with EPERM and changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace iphlp {

// One row of the table. addr holds the IPv4 address with its first dotted number in the lowest
// byte (as the sockets API holds it on this machine).
struct IpNetRow {
    uint32_t index = 0;
    uint32_t physAddrLen = 0;
    std::array<uint8_t, 8> physAddr{};
    uint32_t addr = 0;
    uint32_t type = 0;
};

inline constexpr uint32_t NetTypeOther = 1;
inline constexpr uint32_t NetTypeInvalid = 2;
inline constexpr uint32_t NetTypeDynamic = 3;
inline constexpr uint32_t NetTypeStatic = 4;

int GetBestInterface(uint32_t destAddr, uint32_t* bestIfIndex);
int GetIpNetTable(std::vector<IpNetRow>& table);
// Puts a static entry for the row's address on its interface, replacing another entry for the
// same address there.
int CreateIpNetEntry(const IpNetRow& row);

std::string systemText(int code);

} // namespace iphlp
