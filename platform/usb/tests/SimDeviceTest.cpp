// The simulator backend against a scripted peer on a private socket: how frames become
// transfers, and what a reset of a pipe and a lost peer do to them.
#include "platform/testsupport/TestSupport.h"
#include "platform/usb/Device.h"
#include "platform/usb/SimFrame.h"

#include <array>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The device side of the socket, driven by the test.
class Peer {
public:
    explicit Peer(const std::string& path) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0)
            throw std::runtime_error("peer socket");
    }
    ~Peer() {
        hangUp();
        ::close(m_listener);
    }
    void accept() { m_fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC); }
    void send(const std::vector<uint8_t>& bytes) { ASSERT_FALSE(usb::sim::writeAll(m_fd, bytes)); }
    // The next frame the host sent.
    usb::sim::Frame receive() {
        for (;;) {
            if (auto frame = m_reader.next())
                return *frame;
            uint8_t buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                throw std::runtime_error("host hung up");
            m_reader.feed({buffer, std::size_t(got)});
        }
    }
    void hangUp() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_listener = -1;
    int m_fd = -1;
    usb::sim::FrameReader m_reader;
};

class SimDeviceTest : public ::testing::Test {
protected:
    SimDeviceTest() : m_peer((m_dir / "sim.sock").string()) {
        std::error_code error;
        m_device = usb::openDevice(
            {usb::DeviceAddress::Kind::Simulator, 0, 0, (m_dir / "sim.sock").string()}, error);
        m_peer.accept();
        EXPECT_FALSE(error);
    }

    std::vector<uint8_t> in(uint8_t endpoint, std::size_t room, std::error_code* error = nullptr) {
        std::vector<uint8_t> data(room);
        const usb::TransferResult result = m_device->bulkTransfer(endpoint, data, 0ms);
        if (error)
            *error = result.error;
        else
            EXPECT_FALSE(result.error) << result.error.message();
        data.resize(result.transferred);
        return data;
    }

    testsupport::TempDir m_dir;
    Peer m_peer;
    std::shared_ptr<usb::Device> m_device;
};

TEST_F(SimDeviceTest, EachFrameIsOneTransferOnItsOwnEndpoint) {
    std::vector<uint8_t> command(34, 7);
    const usb::TransferResult sent = m_device->bulkTransfer(usb::CommandPipe, command, 0ms);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent.transferred, 34u);
    const usb::sim::Frame received = m_peer.receive();
    EXPECT_EQ(received.endpoint, usb::CommandPipe);
    EXPECT_EQ(received.payload, command);

    m_peer.send(usb::sim::encodeFrame(usb::SamplePipe, std::vector<uint8_t>(1024, 1)));
    m_peer.send(usb::sim::encodeFrame(usb::ResponsePipe, std::vector<uint8_t>(34, 2)));
    m_peer.send(usb::sim::encodeFrame(usb::SamplePipe, std::vector<uint8_t>{}));
    EXPECT_EQ(in(usb::ResponsePipe, 34), std::vector<uint8_t>(34, 2));
    EXPECT_EQ(in(usb::SamplePipe, 1024).size(), 1024u);
    EXPECT_EQ(in(usb::SamplePipe, 1024).size(), 0u); // the short transfer that ends a stream
}

TEST_F(SimDeviceTest, AStallFailsOneTransferAndAnOversizedFrameOverflows) {
    m_peer.send(usb::sim::encodeStall(usb::SamplePipe));
    m_peer.send(usb::sim::encodeFrame(usb::ResponsePipe, std::vector<uint8_t>(40, 0)));
    m_peer.send(usb::sim::encodeFrame(usb::SamplePipe, std::vector<uint8_t>(3, 0)));
    std::error_code error;
    in(usb::SamplePipe, 1024, &error);
    EXPECT_EQ(error, std::errc::broken_pipe);
    in(usb::ResponsePipe, 34, &error);
    EXPECT_EQ(error, std::errc::value_too_large);
    EXPECT_EQ(in(usb::SamplePipe, 1024).size(), 3u);
}

TEST_F(SimDeviceTest, AResetCancelsTheWaitingTransferAndDropsStaleFrames) {
    auto waiting = std::async(std::launch::async, [&] {
        std::error_code error;
        in(usb::ResponsePipe, 34, &error);
        return error;
    });
    int resets = 0;
    // Reset until the reset has found the transfer waiting (a reset before it began waiting
    // leaves it waiting for a frame).
    do {
        m_device->resetPipe(usb::ResponsePipe);
        ++resets;
    } while (waiting.wait_for(2ms) != std::future_status::ready);
    EXPECT_EQ(waiting.get(), std::errc::operation_canceled);
    // A stale response arrives after the host gave up on it but before the device has seen the
    // resets: the host must not hand it to the next transfer.
    m_peer.send(usb::sim::encodeFrame(usb::ResponsePipe, std::vector<uint8_t>(34, 0xAA)));
    for (int i = 0; i < resets; ++i) {
        ASSERT_EQ(usb::sim::resetPipeEndpoint(m_peer.receive()), usb::ResponsePipe);
        m_peer.send(usb::sim::encodeResetPipe(usb::ResponsePipe));
    }
    m_peer.send(usb::sim::encodeFrame(usb::ResponsePipe, std::vector<uint8_t>(34, 0xBB)));
    EXPECT_EQ(in(usb::ResponsePipe, 34), std::vector<uint8_t>(34, 0xBB));
}

TEST_F(SimDeviceTest, APeerThatHangsUpEndsEveryTransfer) {
    auto waiting = std::async(std::launch::async, [&] {
        std::error_code error;
        in(usb::SamplePipe, 1024, &error);
        return error;
    });
    m_peer.hangUp();
    EXPECT_EQ(waiting.get(), std::errc::no_such_device);
    EXPECT_FALSE(m_device->connected());
    std::vector<uint8_t> command(34, 0);
    EXPECT_EQ(m_device->bulkTransfer(usb::CommandPipe, command, 0ms).error,
              std::errc::no_such_device);
}

} // namespace
