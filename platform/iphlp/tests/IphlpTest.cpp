#include "platform/iphlp/LoopbackGuard.h"
#include "platform/iphlp/NeighbourTable.h"
#include "platform/iphlp/Ping.h"
#include "platform/iphlp/testsupport/PrivateNetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>

namespace {

using iphlp::testing::dropNetworkAdministration;
using iphlp::testing::inPrivateNetwork;

uint32_t address(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

bool holdsStaticEntry(uint32_t index, uint32_t addr) {
    std::vector<iphlp::IpNetRow> table;
    if (iphlp::GetIpNetTable(table) != 0)
        return false;
    for (const auto& row : table)
        if (row.index == index && row.addr == addr && row.type == iphlp::NetTypeStatic &&
            row.physAddrLen == 6 && row.physAddr[1] == 0x90)
            return true;
    return false;
}

TEST(LoopbackGuardTest, OnlyLoopbackPassesWhenTheRuleIsOn) {
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
    EXPECT_TRUE(iphlp::destinationAllowed(address("127.0.0.1")));
    EXPECT_TRUE(iphlp::destinationAllowed(address("127.45.0.9")));
    EXPECT_FALSE(iphlp::destinationAllowed(address("192.168.10.31")));
    EXPECT_FALSE(iphlp::destinationAllowed(address("10.0.0.2")));
    setenv("VELTRO_LOOPBACK_ONLY", "0", 1);
    EXPECT_TRUE(iphlp::destinationAllowed(address("192.168.10.31")));
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
}

TEST(PingTest, LoopbackAnswersAndOtherAddressesAreNeverPinged) {
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
    const auto answer = iphlp::ping("127.0.0.1");
    EXPECT_TRUE(answer.ok) << answer.message;
    const auto refused = iphlp::ping("192.168.10.31");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("loopback"), std::string::npos);
    EXPECT_EQ(iphlp::ping("192.168.10").message, "Invalid ip address");
}

TEST(NeighbourTableTest, TheBestInterfaceTowardsLoopbackIsLo) {
    uint32_t index = 0;
    ASSERT_EQ(iphlp::GetBestInterface(address("127.0.0.1"), &index), 0);
    EXPECT_EQ(index, if_nametoindex("lo"));
    std::vector<iphlp::IpNetRow> table;
    EXPECT_EQ(iphlp::GetIpNetTable(table), 0);
}

TEST(NeighbourTableTest, AStaticEntryNeedsTheNetworkAdministrationCapability) {
    const std::string outcome = inPrivateNetwork([] {
        iphlp::IpNetRow row;
        row.index = if_nametoindex("v0");
        row.physAddrLen = 6;
        row.physAddr = {0x00, 0x90, 0x55, 0x00, 0x1a, 0x2b};
        row.addr = address("127.0.0.2");
        row.type = iphlp::NetTypeStatic;
        if (const int rc = iphlp::CreateIpNetEntry(row); rc != 0)
            return "skip:no capability to add an entry: " + iphlp::systemText(rc);
        if (!holdsStaticEntry(row.index, row.addr))
            return std::string("the static entry is not in the table");
        row.addr = address("127.0.0.3");
        dropNetworkAdministration();
        const int rc = iphlp::CreateIpNetEntry(row);
        if (rc != EPERM)
            return "without the capability: " + std::to_string(rc);
        if (iphlp::systemText(rc) != "Operation not permitted")
            return "text " + iphlp::systemText(rc);
        if (holdsStaticEntry(row.index, row.addr))
            return std::string("a refused entry was added");
        return std::string();
    });
    if (outcome.starts_with("skip:"))
        GTEST_SKIP() << outcome.substr(5);
    EXPECT_EQ(outcome, "");
}

} // namespace
