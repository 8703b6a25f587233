#include "platform/sixk/Net.h"

#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/FastStatusRecord.h"
#include "platform/sixk/SerialPort.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sixk::Net;

// Reads until the ready or the error prompt, as the command layer does (bounded).
std::string exchange(Net& net, const std::string& command) {
    net.Flush();
    EXPECT_GT(net.Write(command), 0);
    std::string text;
    for (int i = 0; i < 50 && text.find("\r\n> ") == std::string::npos &&
                    text.find("\r\n? ") == std::string::npos;
         ++i) {
        net.WaitForText(200ms);
        text += net.Read();
    }
    return text;
}

TEST(ComSrvErrorTextTest, CodesHaveTheirTexts) {
    EXPECT_EQ(sixk::ComSrvErrorText(0), "Communications timeout");
    EXPECT_EQ(sixk::ComSrvErrorText(-1), "Bad Ethernet connection due to socket error");
    EXPECT_EQ(sixk::ComSrvErrorText(-20), "SendFileBlocking was canceled");
    EXPECT_EQ(sixk::ComSrvErrorText(-21), "Unrecognized error code");
    EXPECT_EQ(sixk::ComSrvErrorText(1), "Unrecognized error code");
}

class NetTest : public ::testing::Test {
protected:
    sim6k::SimProcess m_sim;
};

TEST_F(NetTest, ACommandIsAnsweredAfterAStarAndEndsWithThePrompt) {
    auto net = m_sim.connect();
    EXPECT_FALSE(net->ConnectionLost());
    EXPECT_EQ(exchange(*net, "NTADDR\n"), "*NTADDR127,0,0,1\r\r\n> ");
    EXPECT_EQ(exchange(*net, "FROB\n"), "*INVALID COMMAND\r\r\n? ");
}

TEST_F(NetTest, FlushDiscardsAnswersStillOnTheirWay) {
    auto net = m_sim.connect();
    for (int i = 0; i < 5; ++i)
        net->Write("TVER\n"); // answers nobody waits for
    EXPECT_EQ(exchange(*net, "SCALE\n"), "*SCALE0\r\r\n> ");
}

TEST_F(NetTest, TheUpdateRequestBringsAFreshRecordAndTheStreamKeepsItCurrent) {
    auto net = m_sim.connect();
    EXPECT_TRUE(net->GetFastStatus().empty()) << "no record before the first one";
    net->RequestFastStatus();
    auto record = net->GetFastStatus();
    ASSERT_EQ(record.size(), sixk::FastStatusSize);
    const uint32_t first = sixk::readWord(record, sixk::fastStatus::Sequence);
    net->RequestFastStatus();
    EXPECT_GT(sixk::readWord(net->GetFastStatus(), sixk::fastStatus::Sequence), first);

    exchange(*net, "!1MC1:!1MA1:!1V1:!1A10:!1D1:!1GO\n");
    net->SetFastStatusInterval(200);
    net->SetFastStatusEnabled(true);
    // The stream alone moves the record on (simulated 200 ms is 4 ms of real time).
    uint32_t seen = sixk::readWord(net->GetFastStatus(), sixk::fastStatus::Sequence);
    for (int i = 0; i < 200 && sixk::readWord(net->GetFastStatus(), 0) <= seen + 2; ++i)
        net->WaitForText(5ms);
    record = net->GetFastStatus();
    EXPECT_GT(sixk::readWord(record, 0), seen + 2);
    EXPECT_TRUE(sixk::readWord(record, sixk::fastStatus::axisStatus(0)) & 1) << "axis 1 moving";
    exchange(*net, "!K\n");
}

TEST_F(NetTest, ADroppedConnectionIsReportedAndWritesFail) {
    auto net = m_sim.connect();
    ASSERT_EQ(net->RequestFastStatus().size(), sixk::FastStatusSize);
    ASSERT_FALSE(net->GetFastStatus().empty());
    EXPECT_EQ(m_sim.control("drop"), "ok");
    for (int i = 0; i < 200 && !net->ConnectionLost(); ++i)
        net->WaitForText(5ms);
    EXPECT_TRUE(net->ConnectionLost());
    EXPECT_EQ(net->Write("TVER\n"), sixk::comSrv::ConnectionShutDown);
    EXPECT_TRUE(net->RequestFastStatus().empty()) << "no fresh record over a lost link";
    EXPECT_TRUE(net->GetFastStatus().empty()) << "nor the last one, as if it were current";
    EXPECT_EQ(net->Connect("127.0.0.1"), sixk::comSrv::Ok) << "a new Connect comes back";
    EXPECT_EQ(exchange(*net, "SCALE\n"), "*SCALE0\r\r\n> ");
}

TEST_F(NetTest, ASilentControllerIsALostLinkOnceTheWatchdogsTimePassed) {
    Net net;
    net.setPort(m_sim.port());
    net.setWatchdog(100ms, 3);
    ASSERT_EQ(net.Connect("127.0.0.1"), sixk::comSrv::Ok);
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(net.ConnectionLost()) << "the controller echoes each packet";
    EXPECT_EQ(m_sim.control("connections"), "command 1 variable 1 watchdog 1 streams 0");
    EXPECT_EQ(m_sim.control("silence"), "ok");
    const auto start = std::chrono::steady_clock::now();
    while (!net.ConnectionLost() && std::chrono::steady_clock::now() - start < 3s)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(net.ConnectionLost());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "within timer x ticker";
    EXPECT_EQ(m_sim.control("silence off"), "ok");
    EXPECT_EQ(net.Connect("127.0.0.1"), sixk::comSrv::Ok);
    EXPECT_EQ(exchange(net, "SCALE\n"), "*SCALE0\r\r\n> ");
}

TEST(NetConnectTest, MalformedRefusedAndForbiddenAddressesFailWithTheirCodes) {
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
    Net net;
    for (const char* bad : {"", "192.168.10", "300.1.1.1", "1.2.3.4.5", "127.0.0.1 ", "localhost"})
        EXPECT_EQ(net.Connect(bad), sixk::comSrv::InvalidParameter) << bad;
    // Never dialled: refused before a packet leaves.
    EXPECT_EQ(net.Connect("192.168.10.31"), sixk::comSrv::ConnectFailed);
    net.setPort(1); // the variable port below it would be port 0
    EXPECT_EQ(net.Connect("127.0.0.1"), sixk::comSrv::InvalidParameter);
    net.setPort(65534); // the watchdog port above it would be 65536
    EXPECT_EQ(net.Connect("127.0.0.1"), sixk::comSrv::InvalidParameter);
    EXPECT_EQ(net.Write("TVER\n"), sixk::comSrv::NotConnected);
    EXPECT_TRUE(net.ConnectionLost());
}

TEST_F(NetTest, TheSerialLinkTalksToThePseudoTerminalInPackets) {
    ASSERT_FALSE(m_sim.serialDevice().empty());
    sixk::SerialPort port(m_sim.serialDevice());
    port.open();
    port.write("PORT0:ECHO0:EOT13,10,26:ERROK13,10,62,32:ERRBAD13,10,63,32:NTFEN2\n");
    port.read(100ms); // the echo of the set-up line and its prompt
    port.write("TNTMAC\n");
    sixk::PacketReader reader;
    std::string packet;
    for (int i = 0; i < 20 && !reader.next(packet); ++i)
        reader.feed(port.read(200ms));
    EXPECT_NE(packet.find("*TNTMAC0,144,85,0,26,43"), std::string::npos) << packet;
    port.close();
    sixk::SerialPort missing("/nonexistent/tty");
    EXPECT_THROW(missing.open(), std::system_error);
}

TEST(PacketReaderTest, PacketsEndAtTheStopString) {
    sixk::PacketReader reader;
    std::string packet;
    reader.feed("\r\n> *NTADDR1,2,3,4\r\n");
    EXPECT_FALSE(reader.next(packet));
    reader.feed("\x1a*TVER x\r\n\x1a");
    ASSERT_TRUE(reader.next(packet));
    EXPECT_EQ(packet, "\r\n> *NTADDR1,2,3,4");
    ASSERT_TRUE(reader.next(packet));
    EXPECT_EQ(packet, "*TVER x");
    EXPECT_FALSE(reader.next(packet));
}

} // namespace
