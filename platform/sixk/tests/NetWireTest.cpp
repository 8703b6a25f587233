// The link's bytes on the wire, checked against the controller's published Ethernet interface by
// a peer of the test's own that plays the controller from the documented formats alone (it uses
// neither the simulator nor the link's protocol header): the ports and their order, the command
// text unframed, the 192-byte status request on the variable port, the status words most
// significant byte first, the status port's enable packet and stream, the 24-byte watchdog packet
// and its echo, Flush without traffic, and the result code of each port that cannot be reached.
#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/FastStatusRecord.h"
#include "platform/sixk/Net.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A 32-bit field most significant byte first, as the documents have it.
std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
uint32_t fromBe32(const std::string& bytes, std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

int waitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, int(timeout.count()));
}

// Bytes until `size` came or `timeout` passed; what came.
std::string readUpTo(int fd, std::size_t size, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = Clock::now() + timeout;
    while (got.size() < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || waitReadable(fd, left) <= 0)
            break;
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - got.size()), 0);
        if (n <= 0)
            break;
        got.append(buffer, std::size_t(n));
    }
    return got;
}

void sendAll(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// The controller's four ports on loopback, at a free base: the variable port B+1, the command
// port B+2, the status port B+3 (UDP) and the watchdog port B+4. A port left out is bound and not
// listening, so that a connection to it is refused.
class FakeController {
public:
    struct Ports {
        bool variables = true, command = true, watchdog = true;
    };

    FakeController() : FakeController(Ports{}) {}
    explicit FakeController(Ports ports) {
        for (int attempt = 0; attempt < 200 && !bindAll(ports); ++attempt)
            closeAll();
        if (m_commandListener < 0)
            ADD_FAILURE() << "no free ports";
    }
    ~FakeController() { closeAll(); }

    uint16_t commandPort() const { return uint16_t(m_base + 2); }

    // The connections the link made, in the order they were accepted.
    void acceptAll() {
        m_command = acceptOn(m_commandListener);
        m_variables = acceptOn(m_variablesListener);
        m_watchdog = acceptOn(m_watchdogListener);
    }
    int command() const { return m_command; }
    int variables() const { return m_variables; }
    int watchdog() const { return m_watchdog; }
    int status() const { return m_statusSocket; }
    // The client's end of the command connection, as the controller sees it.
    sockaddr_in commandPeer() const {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        getpeername(m_command, reinterpret_cast<sockaddr*>(&peer), &length);
        return peer;
    }
    // A datagram on the status port and where it came from; empty when none came.
    std::string datagram(sockaddr_in* from, std::chrono::milliseconds timeout = 2s) {
        if (waitReadable(m_statusSocket, timeout) <= 0)
            return {};
        char buffer[2048];
        socklen_t length = sizeof *from;
        const ssize_t n = ::recvfrom(m_statusSocket, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(from), &length);
        return n < 0 ? std::string() : std::string(buffer, std::size_t(n));
    }
    void closeCommand() {
        ::close(m_command);
        m_command = -1;
    }

private:
    static int bound(int type, uint16_t port, bool listening) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(fd, 4) != 0)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }

    bool bindAll(Ports ports) {
        const int probe = bound(SOCK_STREAM, 0, false);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        m_base = ntohs(address.sin_port);
        if (m_base > 65000)
            return false;
        m_variablesListener = bound(SOCK_STREAM, uint16_t(m_base + 1), ports.variables);
        m_commandListener = bound(SOCK_STREAM, uint16_t(m_base + 2), ports.command);
        m_statusSocket = bound(SOCK_DGRAM, uint16_t(m_base + 3), false);
        m_watchdogListener = bound(SOCK_STREAM, uint16_t(m_base + 4), ports.watchdog);
        return m_variablesListener >= 0 && m_commandListener >= 0 && m_statusSocket >= 0 &&
               m_watchdogListener >= 0;
    }

    static int acceptOn(int listener) {
        if (waitReadable(listener, 2s) <= 0)
            return -1;
        return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }

    void closeAll() {
        for (int* fd : {&m_variablesListener, &m_commandListener, &m_statusSocket,
                        &m_watchdogListener, &m_command, &m_variables, &m_watchdog}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    uint16_t m_base = 0;
    int m_variablesListener = -1, m_commandListener = -1, m_statusSocket = -1,
        m_watchdogListener = -1;
    int m_command = -1, m_variables = -1, m_watchdog = -1;
};

class NetWireTest : public ::testing::Test {
protected:
    NetWireTest() { setenv("VELTRO_LOOPBACK_ONLY", "1", 1); }

    void connect(std::chrono::milliseconds timer = 1000ms, uint32_t ticker = 3) {
        m_net.setPort(m_controller.commandPort());
        m_net.setWatchdog(timer, ticker);
        ASSERT_EQ(m_net.Connect("127.0.0.1"), sixk::comSrv::Ok);
        m_controller.acceptAll();
        ASSERT_GE(m_controller.command(), 0);
        ASSERT_GE(m_controller.variables(), 0);
        ASSERT_GE(m_controller.watchdog(), 0);
    }

    // A status record as the controller sends it: word n is `base + n`, most significant byte
    // first.
    static std::string wireRecord(uint32_t base, std::size_t size = 280) {
        std::string record;
        for (uint32_t n = 0; record.size() < size; ++n)
            record += be32(base + n);
        return record.substr(0, size);
    }

    FakeController m_controller;
    sixk::Net m_net;
};

TEST_F(NetWireTest, CommandTextGoesUnframedAndTheWatchdogPacketNamesTheGuardedConnections) {
    connect(1500ms, 4);
    const std::string packet = readUpTo(m_controller.watchdog(), 24, 2s);
    ASSERT_EQ(packet.size(), 24u) << "the first watchdog packet comes with the connection";
    EXPECT_EQ(fromBe32(packet, 0), 1u) << "ID word: a watchdog request";
    EXPECT_EQ(fromBe32(packet, 4), 1500u) << "timer in ms";
    EXPECT_EQ(fromBe32(packet, 8), 4u) << "ticker";
    EXPECT_EQ(fromBe32(packet, 12), 0x7f000001u) << "the client's address, 127.0.0.1";
    EXPECT_EQ(fromBe32(packet, 16), ntohs(m_controller.commandPeer().sin_port))
        << "the client's end of the command connection";

    EXPECT_EQ(m_net.Write("TVER\n"), 5);
    EXPECT_EQ(m_net.Write("!1MC0:"), 6);
    EXPECT_EQ(readUpTo(m_controller.command(), 11, 2s), "TVER\n!1MC0:")
        << "the bytes written and nothing else";
    EXPECT_EQ(readUpTo(m_controller.variables(), 1, 50ms), "") << "no status asked for";

    // The status port's enable packet comes from the port the watchdog packet names.
    m_net.SetFastStatusInterval(150);
    m_net.SetFastStatusEnabled(true);
    sockaddr_in from{};
    const std::string enable = m_controller.datagram(&from);
    ASSERT_EQ(enable.size(), 4u);
    EXPECT_EQ(fromBe32(enable, 0), 150u) << "the interval in ms";
    EXPECT_EQ(fromBe32(packet, 20), ntohs(from.sin_port)) << "the fast status port";
    m_net.SetFastStatusEnabled(false);
    const std::string stop = m_controller.datagram(&from);
    ASSERT_EQ(stop.size(), 4u);
    EXPECT_EQ(fromBe32(stop, 0), 0u) << "0 ends the stream";
}

TEST_F(NetWireTest, TheUpdateRequestIsA192BytePacketAndTheRecordsWordsAreTurned) {
    connect();
    std::vector<uint8_t> record;
    std::thread client([&] { record = m_net.RequestFastStatus(); });
    const std::string request = readUpTo(m_controller.variables(), 192, 2s);
    ASSERT_EQ(request.size(), 192u);
    EXPECT_EQ(request.substr(0, 12), std::string(12, '\0')) << "no variable set, reserved 0";
    EXPECT_EQ(fromBe32(request, 12), 1u) << "bit 0 of the second mask: transmit the status";
    EXPECT_EQ(request.substr(16), std::string(176, '\0'));
    sendAll(m_controller.variables(), wireRecord(0x0a0b0c00));
    client.join();
    ASSERT_EQ(record.size(), sixk::FastStatusSize);
    for (std::size_t n = 0; n < 70; ++n)
        ASSERT_EQ(sixk::readWord(record, 4 * n), 0x0a0b0c00 + n) << "word " << n;
    EXPECT_EQ(m_net.GetFastStatus(), record) << "the latest record";

    // A record in two pieces is one record; one that stops short is handed out as it came.
    std::thread split([&] { record = m_net.RequestFastStatus(); });
    ASSERT_EQ(readUpTo(m_controller.variables(), 192, 2s).size(), 192u);
    const std::string whole = wireRecord(0x100);
    sendAll(m_controller.variables(), whole.substr(0, 100));
    std::this_thread::sleep_for(20ms);
    sendAll(m_controller.variables(), whole.substr(100));
    split.join();
    ASSERT_EQ(record.size(), 280u);
    EXPECT_EQ(sixk::readWord(record, 276), 0x100u + 69);
    std::thread shortOne([&] { record = m_net.RequestFastStatus(); });
    ASSERT_EQ(readUpTo(m_controller.variables(), 192, 2s).size(), 192u);
    sendAll(m_controller.variables(), wireRecord(0x200, 100));
    shortOne.join();
    EXPECT_EQ(record.size(), 100u);

    // No answer: nothing, in bounded time.
    m_net.setReplyTimeout(300ms);
    const auto start = Clock::now();
    EXPECT_TRUE(m_net.RequestFastStatus().empty());
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(NetWireTest, StreamedRecordsKeepTheLatestCurrent) {
    connect();
    m_net.SetFastStatusEnabled(true);
    sockaddr_in client{};
    ASSERT_EQ(m_controller.datagram(&client).size(), 4u);
    for (uint32_t base : {0x1000u, 0x2000u}) {
        const std::string record = wireRecord(base);
        ASSERT_EQ(::sendto(m_controller.status(), record.data(), record.size(), 0,
                           reinterpret_cast<sockaddr*>(&client), sizeof client),
                  ssize_t(record.size()));
    }
    std::vector<uint8_t> latest;
    for (int i = 0; i < 100 && (latest.size() != 280 || sixk::readWord(latest, 0) != 0x2000); ++i) {
        std::this_thread::sleep_for(5ms);
        latest = m_net.GetFastStatus();
    }
    ASSERT_EQ(latest.size(), 280u);
    EXPECT_EQ(sixk::readWord(latest, 0), 0x2000u);
    EXPECT_EQ(sixk::readWord(latest, sixk::fastStatus::Inputs), 0x2000u + 38);
    EXPECT_EQ(readUpTo(m_controller.variables(), 1, 50ms), "") << "the stream asks nothing";
}

TEST_F(NetWireTest, FlushSendsNothingAndWaitsForTheAnswersOfLinesStillDue) {
    connect();
    m_net.Write("TVER\n"); // answers nobody waits for
    m_net.Write("!1MC0:");
    ASSERT_EQ(readUpTo(m_controller.command(), 11, 2s), "TVER\n!1MC0:");
    sendAll(m_controller.command(), "*TVER 6K4\r\r\n> ");
    // The second line's answer comes while Flush waits, in pieces.
    std::thread controller([&] {
        std::this_thread::sleep_for(100ms);
        sendAll(m_controller.command(), "\r");
        std::this_thread::sleep_for(20ms);
        sendAll(m_controller.command(), "\n> ");
    });
    const auto start = Clock::now();
    m_net.Flush();
    const auto waited = Clock::now() - start;
    controller.join();
    EXPECT_GE(waited, 100ms) << "until the prompt still due came";
    EXPECT_LT(waited, 1500ms);
    EXPECT_EQ(readUpTo(m_controller.command(), 1, 50ms), "") << "Flush puts nothing on the wire";
    EXPECT_EQ(m_net.Read(), "");
    m_net.Write("TAS\n");
    ASSERT_EQ(readUpTo(m_controller.command(), 4, 2s), "TAS\n");
    sendAll(m_controller.command(), "*TAS0000_0000\r\r\n> ");
    std::string text;
    for (int i = 0; i < 50 && text.find("\r\n> ") == std::string::npos; ++i) {
        m_net.WaitForText(20ms);
        text += m_net.Read();
    }
    EXPECT_EQ(text, "*TAS0000_0000\r\r\n> ");

    // An answer that does not come within the reply time-out is given up on.
    m_net.setReplyTimeout(200ms);
    m_net.Write("TVER\n");
    ASSERT_EQ(readUpTo(m_controller.command(), 5, 2s), "TVER\n");
    const auto again = Clock::now();
    m_net.Flush();
    EXPECT_LT(Clock::now() - again, 1s);
    sendAll(m_controller.command(), "*TVER 6K4\r\r\n> ");
    text.clear();
    for (int i = 0; i < 50 && text.find("\r\n> ") == std::string::npos; ++i) {
        m_net.WaitForText(20ms);
        text += m_net.Read();
    }
    EXPECT_EQ(text, "*TVER 6K4\r\r\n> ") << "taken as it comes";
}

TEST_F(NetWireTest, TheWatchdogBeatsEachTimerAndASilentControllerIsALostLink) {
    connect(100ms, 3);
    // Echoed: the link lives.
    const auto start = Clock::now();
    int packets = 0;
    while (Clock::now() - start < 700ms) {
        const std::string packet = readUpTo(m_controller.watchdog(), 24, 200ms);
        if (packet.size() == 24) {
            ++packets;
            sendAll(m_controller.watchdog(), packet);
        }
    }
    EXPECT_GE(packets, 4) << "a packet each 100 ms";
    EXPECT_FALSE(m_net.ConnectionLost());
    // No more echoes: lost once the timer has passed ticker times.
    const auto silent = Clock::now();
    while (!m_net.ConnectionLost() && Clock::now() - silent < 3s)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(m_net.ConnectionLost());
    EXPECT_LT(Clock::now() - silent, 1500ms);
    EXPECT_EQ(m_net.Write("TVER\n"), sixk::comSrv::ConnectionShutDown);
    EXPECT_TRUE(m_net.GetFastStatus().empty());
}

TEST_F(NetWireTest, AControllerThatNeverEchoesIsNotJudgedByItsEchoes) {
    connect(50ms, 2);
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(m_net.ConnectionLost());
    EXPECT_GE(readUpTo(m_controller.watchdog(), 24 * 5, 200ms).size(), 24u * 5);
}

TEST_F(NetWireTest, AClosedCommandConnectionIsALostLink) {
    connect();
    m_controller.closeCommand();
    for (int i = 0; i < 200 && !m_net.ConnectionLost(); ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(m_net.ConnectionLost());
    EXPECT_EQ(m_net.Write("TVER\n"), sixk::comSrv::ConnectionShutDown);
    EXPECT_TRUE(m_net.RequestFastStatus().empty());
}

TEST(NetWirePortsTest, EachPortThatCannotBeReachedHasItsCode) {
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
    const struct {
        FakeController::Ports ports;
        int16_t code;
    } cases[] = {{{true, false, true}, sixk::comSrv::CommandSocket},
                 {{false, true, true}, sixk::comSrv::AlarmSocket},
                 {{true, true, false}, sixk::comSrv::WatchdogSocket}};
    for (const auto& c : cases) {
        FakeController controller(c.ports);
        sixk::Net net;
        net.setPort(controller.commandPort());
        EXPECT_EQ(net.Connect("127.0.0.1"), c.code);
        EXPECT_TRUE(net.ConnectionLost());
        EXPECT_EQ(net.Write("TVER\n"), sixk::comSrv::NotConnected);
    }
}

} // namespace
