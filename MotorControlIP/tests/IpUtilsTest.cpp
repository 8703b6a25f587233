#include "MotorControlIP/IpUtils.h"

#include "common/Exception.h"
#include "platform/iphlp/testsupport/PrivateNetwork.h"

#include <gtest/gtest.h>
#include <net/if.h>

namespace {

using namespace vmc;

TEST(IpUtilsTest, DottedAddressesParseStrictly) {
    EXPECT_EQ(ParseIpAddress("192.168.10.31"), 192u | 168u << 8 | 10u << 16 | 31u << 24);
    EXPECT_EQ(ParseIpAddress("127.0.0.1"), 0x0100007fu);
    for (const char* bad : {"192.168.10", "300.1.1.1", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4x",
                            "-1.2.3.4", "+1.2.3.4", "1..3.4", "", "1.2.3.0004", "a.b.c.d"})
        EXPECT_THROW(
            {
                try {
                    ParseIpAddress(bad);
                } catch (const Exception& e) {
                    EXPECT_STREQ(e.what(), "Invalid ip address");
                    throw;
                }
            },
            Exception)
            << bad;
}

TEST(IpUtilsTest, SplitTextKeepsADoubledDelimiterInTheNextPiece) {
    struct Case {
        const char* text;
        int count;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"00-90-55", 2, {"00", "90", "55"}},
        {"00--90", 1, {"00", "-90"}},
        {"no delimiter", 0, {}},
        {"ab-", 1, {"ab"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        EXPECT_EQ(SplitText(c.text, "-", pieces), c.count) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(IpUtilsTest, HardwareAddressesAreSixHexadecimalBytes) {
    std::vector<uint8_t> bytes;
    ParseHardwareAddress("00-90-55-00-1A-2b", bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x90, 0x55, 0x00, 0x1a, 0x2b}));
    for (const char* bad : {"00--90-55-00-1a-2b", "00-90-55-00-1a", "00-90-55-00-1a-2b-3c",
                            "009055001a2b", "00-90-55-00-1a-2g", "00-90-55-00-1a-123", ""}) {
        std::vector<uint8_t> none;
        try {
            ParseHardwareAddress(bad, none);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), "Invalid hardware address: " + std::string(bad));
        }
        EXPECT_TRUE(none.empty());
    }
}

TEST(IpUtilsTest, TheEntryIsAddedOnceAndRefusedWithoutTheCapability) {
    const std::string outcome = iphlp::testing::inPrivateNetwork([]() -> std::string {
        const uint32_t v0 = if_nametoindex("v0");
        try {
            CreateArpEntry(v0, "127.0.0.2", "00-90-55-00-1a-2b");
        } catch (const Exception& e) {
            return std::string("skip:") + e.what();
        }
        iphlp::testing::dropNetworkAdministration();
        try {
            // Identical to the row in the table: nothing to add, no rights needed.
            CreateArpEntry(v0, "127.0.0.2", "00-90-55-00-1a-2b");
        } catch (const Exception& e) {
            return std::string("an existing entry was added again: ") + e.what();
        }
        try {
            CreateArpEntry(v0, "127.0.0.3", "00-90-55-00-1a-2b");
            return "a new entry without the capability";
        } catch (const Exception& e) {
            if (std::string(e.what()) != "Error creating arp table entry: Operation not permitted")
                return e.what();
        }
        return "";
    });
    if (outcome.starts_with("skip:"))
        GTEST_SKIP() << outcome.substr(5);
    EXPECT_EQ(outcome, "");
}

} // namespace
