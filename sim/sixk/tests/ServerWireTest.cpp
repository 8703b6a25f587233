// The simulator's ports spoken to from raw sockets, from the controller's documented formats alone
// (not through the link): the command text unframed, the status on a 192-byte request, most
// significant byte first, the status port's stream once enabled, the watchdog's echo and what it
// closes when the client falls silent, and the faults of the control port.
#include "sim/sixk/testsupport/SimProcess.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
uint32_t fromBe32(const std::string& bytes, std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

class Socket {
public:
    Socket(int type, uint16_t port) : m_fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        const sockaddr_in address = loopback(port);
        if (m_fd < 0 ||
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot connect to port " << port;
    }
    ~Socket() { ::close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return m_fd; }
    uint16_t localPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Up to `size` bytes within `timeout`; what came before the end of the connection.
    std::string read(std::size_t size, std::chrono::milliseconds timeout = 2s) {
        std::string got;
        const auto deadline = Clock::now() + timeout;
        while (got.size() < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            char buffer[2048];
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, size - got.size()), 0);
            if (n <= 0) {
                m_ended = true;
                break;
            }
            got.append(buffer, std::size_t(n));
        }
        return got;
    }
    // One datagram within `timeout`; "" when none came.
    std::string datagram(std::chrono::milliseconds timeout) {
        pollfd p{m_fd, POLLIN, 0};
        char buffer[2048];
        if (::poll(&p, 1, int(timeout.count())) <= 0)
            return {};
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n <= 0 ? std::string() : std::string(buffer, std::size_t(n));
    }
    // Whether the peer closed the connection within `timeout`.
    bool closedWithin(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!m_ended && Clock::now() < deadline)
            read(1 << 16, 50ms);
        return m_ended;
    }

private:
    int m_fd;
    bool m_ended = false;
};

std::string statusRequest() {
    std::string packet(192, '\0');
    packet[15] = 1; // bit 0 of the second mask (bytes 12..15)
    return packet;
}

std::string watchdogPacket(uint32_t timer, uint32_t ticker, uint16_t commandPort,
                           uint16_t statusPort) {
    return be32(1) + be32(timer) + be32(ticker) + be32(0x7f000001) + be32(commandPort) +
           be32(statusPort);
}

std::string untilPrompt(Socket& command) {
    std::string text;
    while (text.find("\r\n> ") == std::string::npos && text.find("\r\n? ") == std::string::npos) {
        const std::string got = command.read(1, 2s);
        if (got.empty())
            break;
        text += got;
    }
    return text;
}

class ServerWireTest : public ::testing::Test {
protected:
    uint16_t variablePort() const { return uint16_t(m_sim.port() - 1); }
    uint16_t commandPort() const { return m_sim.port(); }
    uint16_t statusPort() const { return uint16_t(m_sim.port() + 1); }
    uint16_t watchdogPort() const { return uint16_t(m_sim.port() + 2); }

    sim6k::SimProcess m_sim;
};

TEST_F(ServerWireTest, CommandsAreTextAndTheStatusAnswersA192BytePacket) {
    Socket command(SOCK_STREAM, commandPort());
    command.send("!1MC1:!1V1:!1A10:!1D1:!1GO\n");
    EXPECT_EQ(untilPrompt(command), "\r\n> ");
    command.send("SCALE\n");
    EXPECT_EQ(untilPrompt(command), "*SCALE0\r\r\n> ") << "no framing around the text";

    Socket variables(SOCK_STREAM, variablePort());
    EXPECT_EQ(variables.read(1, 100ms), "") << "nothing unasked";
    variables.send(statusRequest());
    const std::string first = variables.read(280);
    ASSERT_EQ(first.size(), 280u);
    EXPECT_EQ(fromBe32(first, 100) & 1, 1u) << "axis 1 moving, most significant byte first";
    EXPECT_EQ(fromBe32(first, 132) & 1, 1u) << "system status: ready";
    std::string packet = statusRequest();
    packet[15] = 0; // sets variables, asks no status
    variables.send(packet);
    EXPECT_EQ(variables.read(1, 100ms), "");
    variables.send(statusRequest());
    const std::string second = variables.read(280);
    ASSERT_EQ(second.size(), 280u);
    EXPECT_GT(fromBe32(second, 0), fromBe32(first, 0)) << "the sequence counts up";
    m_sim.control("short-status");
    variables.send(statusRequest());
    EXPECT_EQ(variables.read(280, 300ms).size(), 100u);
    command.send("!K\n");
}

TEST_F(ServerWireTest, TheStatusPortStreamsOnceEnabledAndStopsAtZero) {
    Socket status(SOCK_DGRAM, statusPort());
    status.send(be32(200));
    EXPECT_EQ(status.datagram(200ms), "") << "not before a command connection";
    Socket command(SOCK_STREAM, commandPort());
    ASSERT_EQ(m_sim.control("connections").substr(0, 9), "command 1");
    status.send(be32(200)); // 200 simulated ms: 4 ms of real time
    int records = 0;
    for (int i = 0; i < 5; ++i)
        records += status.datagram(500ms).size() == 280;
    EXPECT_EQ(records, 5);
    status.send(be32(0));
    std::this_thread::sleep_for(100ms);
    while (!status.datagram(20ms).empty()) {
    }
    EXPECT_EQ(status.datagram(200ms), "") << "stopped";
}

TEST_F(ServerWireTest, TheWatchdogEchoesAndClosesWhatASilentClientGuarded) {
    Socket command(SOCK_STREAM, commandPort());
    Socket other(SOCK_STREAM, commandPort());
    Socket watchdog(SOCK_STREAM, watchdogPort());
    const std::string packet = watchdogPacket(100, 2, command.localPort(), 0);
    watchdog.send(packet);
    EXPECT_EQ(watchdog.read(24), packet) << "the echo";
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(50ms);
        watchdog.send(packet);
        ASSERT_EQ(watchdog.read(24), packet);
    }
    command.send("SCALE\n");
    EXPECT_EQ(untilPrompt(command), "*SCALE0\r\r\n> ") << "guarded and alive";
    // No packet for longer than timer × ticker: the guarded connection goes, the other stays.
    EXPECT_TRUE(command.closedWithin(2s));
    other.send("SCALE\n");
    EXPECT_EQ(untilPrompt(other), "*SCALE0\r\r\n> ");
}

TEST_F(ServerWireTest, DropClosesEveryConnectionAndSilenceStopsTheEcho) {
    Socket command(SOCK_STREAM, commandPort());
    Socket variables(SOCK_STREAM, variablePort());
    Socket watchdog(SOCK_STREAM, watchdogPort());
    const std::string packet = watchdogPacket(0, 0, command.localPort(), 0); // not guarding
    watchdog.send(packet);
    ASSERT_EQ(watchdog.read(24), packet);
    EXPECT_EQ(m_sim.control("connections"), "command 1 variable 1 watchdog 1 streams 0");
    EXPECT_EQ(m_sim.control("silence"), "ok");
    watchdog.send(packet);
    command.send("SCALE\n");
    EXPECT_EQ(watchdog.read(24, 200ms), "") << "a silent controller echoes nothing";
    EXPECT_EQ(command.read(1, 100ms), "");
    EXPECT_EQ(m_sim.control("silence off"), "ok");
    EXPECT_EQ(watchdog.read(24), packet) << "what waited is answered";
    EXPECT_EQ(untilPrompt(command), "*SCALE0\r\r\n> ");
    EXPECT_EQ(m_sim.control("drop"), "ok");
    EXPECT_TRUE(command.closedWithin(1s));
    EXPECT_TRUE(variables.closedWithin(1s));
    EXPECT_TRUE(watchdog.closedWithin(1s));
    EXPECT_EQ(m_sim.control("help").find("drop") != std::string::npos, true)
        << "the control port lives on";
}

TEST_F(ServerWireTest, ControlAnswersKeepTheirLinesExactly) {
    Socket command(SOCK_STREAM, commandPort());
    command.send("TVER\n\n.X\n");
    untilPrompt(command);
    untilPrompt(command);
    untilPrompt(command);
    EXPECT_EQ(m_sim.control("history"), "TVER\n\n.X\n");
}

} // namespace
