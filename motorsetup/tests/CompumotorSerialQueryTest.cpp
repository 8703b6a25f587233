#include "motorsetup/CompumotorSerialQuery.h"

#include "MotorControlIP/CompumotorRegistry.h"
#include "common/Exception.h"
#include "platform/testsupport/TestSupport.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using motorsetup::CompumotorSerialQuery;

class SerialQueryTest : public ::testing::Test {
protected:
    SerialQueryTest() : m_port(m_sim.serialDevice()), m_query(m_port, hooks()) {
        m_query.OnIpConflict = [this](CompumotorSerialQuery& q) {
            m_proposed = q.getAddressString(CompumotorSerialQuery::ControllerIp);
        };
    }
    CompumotorSerialQuery::Hooks hooks() {
        CompumotorSerialQuery::Hooks h;
        h.showField = [this](int field, const std::string& text) { m_fields[field] = text; };
        h.addMessage = [this](const std::string& line) { m_messages.push_back(line); };
        return h;
    }
    std::string registry(const char* name) {
        std::string text;
        vmc::ReadRegistryString(name, text);
        return text;
    }

    testsupport::ScopedRegistry m_registry;
    sim6k::SimProcess m_sim{{"--ip", "127.0.0.5"}};
    sixk::SerialPort m_port;
    CompumotorSerialQuery m_query;
    std::string m_fields[4];
    std::vector<std::string> m_messages;
    std::optional<std::string> m_proposed;
};

TEST_F(SerialQueryTest, AddressesAreReadAndTheRegistrysHardwareAddressCorrected) {
    m_query.refreshAddresses();
    EXPECT_EQ(m_fields[CompumotorSerialQuery::ControllerIp], "127.0.0.5");
    EXPECT_EQ(m_fields[CompumotorSerialQuery::ControllerHardware], "00-90-55-00-1a-2b");
    EXPECT_EQ(registry("HardwareAddress"), "00-90-55-00-1a-2b");
    EXPECT_EQ(m_fields[CompumotorSerialQuery::RegistryHardware], "00-90-55-00-1a-2b");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Corrected 6K's hardware address in registry to 00-90-55-00-1a-2b");
    // An empty registry address and a known controller address: the prompt proposes the latter.
    EXPECT_EQ(m_fields[CompumotorSerialQuery::RegistryIp], "failed");
    EXPECT_EQ(m_proposed, "127.0.0.5");
    EXPECT_FALSE(m_port.isOpen());
}

TEST_F(SerialQueryTest, EqualAddressesInOtherLettersRaiseNeitherCorrectionNorPrompt) {
    vmc::WriteRegistryString("HardwareAddress", "00-90-55-00-1A-2B");
    vmc::WriteRegistryString("IpAddress", "127.0.0.5");
    m_query.refreshAddresses();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(m_proposed);
    EXPECT_EQ(registry("HardwareAddress"), "00-90-55-00-1A-2B");
}

TEST_F(SerialQueryTest, ARegistryAddressTheLinkCannotDialIsNotTakenForTheControllers) {
    // Read as the link reads it: these are no addresses, so the operator is offered the
    // controller's own.
    for (const char* text : {" 127.0.0.5", "+127.0.0.5", "127.0.0.+5", "127.0.0.5 "}) {
        m_proposed.reset();
        vmc::WriteRegistryString("IpAddress", text);
        m_query.refreshAddresses();
        EXPECT_EQ(m_proposed, "127.0.0.5") << "'" << text << "'";
    }
}

TEST_F(SerialQueryTest, ANewAddressGoesToTheControllerAndTheRegistry) {
    m_query.refreshAddresses();
    EXPECT_TRUE(m_query.setControllerIp("127.0.0.9"));
    EXPECT_EQ(m_query.getAddressString(CompumotorSerialQuery::ControllerIp), "127.0.0.9");
    EXPECT_EQ(registry("IpAddress"), "127.0.0.9");
    EXPECT_EQ(m_fields[CompumotorSerialQuery::RegistryIp], "127.0.0.9");
    EXPECT_EQ(m_sim.control("history").find("NTADDR127,0,0,9") != std::string::npos, true);
    try {
        m_query.setControllerIp("127.0.9");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Bad ip address: 127.0.9");
    }
    EXPECT_THROW(m_query.getAddressString(4), Exception);
}

TEST_F(SerialQueryTest, AnAddressTheControllerDidNotTakeNeverReachesTheRegistry) {
    m_query.refreshAddresses();
    vmc::WriteRegistryString("IpAddress", "127.0.0.5");
    const auto refused = [&](const std::string& text, const std::string& message) {
        try {
            m_query.setControllerIp(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message) << text;
        }
        EXPECT_EQ(registry("IpAddress"), "127.0.0.5") << text;
    };
    m_sim.control("history clear");
    for (const char* text : {"300.1.1.1", "127.0.0.9x", "127.0.0.-1", "127..0.9", " 127.0.0.9"})
        refused(text, std::string("Bad ip address: ") + text);
    EXPECT_EQ(m_sim.control("history").find("NTADDR1"), std::string::npos) << "nothing was sent";
    m_sim.control("refuse NTADDR127,0,0,9");
    refused("127.0.0.9", "Failure sending NTADDR command to 6K controller with RS232");
    m_sim.control("refuse clear");
    EXPECT_TRUE(m_query.setControllerIp("127.000.0.9"));
    EXPECT_EQ(registry("IpAddress"), "127.0.0.9") << "written in its plain form";
}

TEST(SerialQuerySilentTest, ASilentControllerIsReported) {
    testsupport::ScopedRegistry registry;
    // A terminal nobody answers on.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    sixk::SerialPort port(ptsname(master));
    CompumotorSerialQuery query(port, {});
    query.setReplyTimeout(100);
    try {
        query.refreshAddresses();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "6K controller not responding to serial connection");
    }
    EXPECT_TRUE(port.isOpen()) << "the port stays open";
    port.close();
    close(master);
}

} // namespace
