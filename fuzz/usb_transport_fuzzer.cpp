// Feeds arbitrary device frames to the spectrometer server's USB transport. A fake device listens
// on the simulator socket that the registry's UsbDevice names (in the fuzzer's own folder and
// registry) and answers each command packet from a plan that the input spells out before anything
// runs: response packets built on the command it received (its tag kept or changed, the length
// word the sample bytes sent or any other, the size 34 or not), sample transfers full, short or
// too long, stalls, frames of other endpoints, a frame too long for the framing, or the
// connection closed. After the plan it always adds an empty sample transfer and a stalled
// response, so that no transfer waits out its time-out. The exchanges are the settle and dwell
// times, the loopback, and detector reads (BeginRead, CompleteRead, the channel counts), begun
// with good and bad counts. A refused exchange (a result code) is no finding; a crash, a
// sanitizer report, a hang, an unknown result code, or a read reported good whose tag or length
// does not match is.
#include "VeltroCyUsbController/USB_Driver/DetectorReadCommand.h"
#include "VeltroCyUsbController/USB_Driver/SPCommand.h"
#include "VeltroCyUsbController/USB_Driver/SampleStream.h"
#include "fuzz/FuzzFolder.h"
#include "platform/registry/Registry.h"
#include "platform/usb/SimFrame.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxExchanges = 8;
constexpr int MaxFrames = 8;

struct DeviceFrame {
    enum Kind { Response, Samples, Other, Stall, Oversized, Close } kind = Response;
    uint8_t endpoint = usb::ResponsePipe;
    int tagShift = 0;               // added to the command's tag
    std::optional<uint32_t> length; // the length word; none: the sample bytes sent so far
    std::size_t size = veltro::PacketSize;
    std::vector<uint8_t> bytes; // the payload of samples and other frames
};

struct Exchange {
    enum Kind { Supply, Loopback, Read, BadRead } kind = Supply;
    uint32_t settle = 0, dwell = 0;
    bool flag = false;
    std::array<uint8_t, 8> settings{};
    int zeroCount = 0, dataCount = 0;
    std::vector<DeviceFrame> frames;
};

// The electronics' side of the simulator socket: one connection at a time; reset requests are
// answered at once, each command packet from the exchange in hand.
class FakeDevice {
public:
    explicit FakeDevice(const std::string& path) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_listener < 0 || path.size() >= sizeof address.sun_path)
            std::abort();
        path.copy(address.sun_path, path.size());
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0)
            std::abort();
        m_thread = std::thread([this] { serve(); });
    }

    void expect(const Exchange& exchange) {
        const std::lock_guard lock(m_mutex);
        m_exchange = exchange;
    }

private:
    void serve() {
        int client = -1;
        usb::sim::FrameReader reader;
        for (;;) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {client, POLLIN, 0}};
            if (::poll(fds, client >= 0 ? 2 : 1, -1) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0) {
                    if (client >= 0)
                        ::close(client);
                    client = accepted;
                    reader = {};
                }
                continue;
            }
            if (client < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            uint8_t buffer[4096];
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            reader.feed({buffer, std::size_t(got)});
            while (auto frame = reader.next()) {
                if (!answer(client, *frame)) {
                    ::close(client);
                    client = -1;
                    break;
                }
            }
        }
    }

    static void send(int fd, const std::vector<uint8_t>& bytes) {
        static_cast<void>(usb::sim::writeAll(fd, bytes));
    }

    // False when the plan closes the connection.
    bool answer(int fd, const usb::sim::Frame& frame) {
        if (usb::sim::resetPipeEndpoint(frame)) {
            send(fd, usb::sim::encodeResetPipe(*usb::sim::resetPipeEndpoint(frame)));
            return true;
        }
        if (frame.endpoint != usb::CommandPipe)
            return true;
        if (frame.payload.size() != veltro::PacketSize)
            std::abort(); // the transport sent something that is no packet
        veltro::SPPacket command;
        std::copy(frame.payload.begin(), frame.payload.end(), command.bytes.begin());
        const std::lock_guard lock(m_mutex);
        uint32_t samplesSent = 0;
        for (const DeviceFrame& planned : m_exchange.frames) {
            switch (planned.kind) {
            case DeviceFrame::Response: {
                veltro::SPPacket response = command;
                response.SetTag(uint16_t(command.Tag() + planned.tagShift));
                response.SetLengthWord(planned.length.value_or(samplesSent));
                std::vector<uint8_t> bytes(response.bytes.begin(), response.bytes.end());
                bytes.resize(planned.size, 0x5A);
                send(fd, usb::sim::encodeFrame(usb::ResponsePipe, bytes));
                break;
            }
            case DeviceFrame::Samples:
                samplesSent += uint32_t(planned.bytes.size());
                send(fd, usb::sim::encodeFrame(usb::SamplePipe, planned.bytes));
                break;
            case DeviceFrame::Other:
                send(fd, usb::sim::encodeFrame(planned.endpoint, planned.bytes));
                break;
            case DeviceFrame::Stall:
                send(fd, usb::sim::encodeStall(planned.endpoint));
                break;
            case DeviceFrame::Oversized: {
                std::vector<uint8_t> header = {planned.endpoint, 0x7F, 0xFF, 0xFF, 0xFE};
                send(fd, header);
                break;
            }
            case DeviceFrame::Close:
                return false;
            }
        }
        send(fd, usb::sim::encodeFrame(usb::SamplePipe, {}));
        send(fd, usb::sim::encodeStall(usb::ResponsePipe));
        return true;
    }

    int m_listener = -1;
    std::mutex m_mutex;
    Exchange m_exchange;
    std::thread m_thread; // runs for the life of the process
};

FakeDevice* device = nullptr;

DeviceFrame plannedFrame(FuzzedDataProvider& in) {
    DeviceFrame f;
    f.kind = DeviceFrame::Kind(in.ConsumeIntegralInRange<int>(0, 5));
    switch (f.kind) {
    case DeviceFrame::Response:
        f.tagShift = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int>(-2, 2);
        if (in.ConsumeBool())
            f.length = in.ConsumeIntegral<uint32_t>();
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0)
            f.size = in.ConsumeIntegralInRange<std::size_t>(0, 40);
        break;
    case DeviceFrame::Samples: {
        const int shape = in.ConsumeIntegralInRange<int>(0, 3);
        const std::size_t size =
            shape == 0 ? veltro::SampleTransferSize
            : shape == 1
                ? veltro::SampleTransferSize + in.ConsumeIntegralInRange<int>(1, 8)
                : in.ConsumeIntegralInRange<std::size_t>(0, veltro::SampleTransferSize - 1);
        f.bytes = in.ConsumeBytes<uint8_t>(size);
        f.bytes.resize(size, in.ConsumeIntegral<uint8_t>());
        break;
    }
    case DeviceFrame::Other:
        f.endpoint = in.ConsumeIntegral<uint8_t>();
        f.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
        break;
    case DeviceFrame::Stall:
        f.endpoint = in.ConsumeBool() ? usb::ResponsePipe : usb::SamplePipe;
        break;
    case DeviceFrame::Oversized:
        f.endpoint = in.ConsumeBool() ? usb::ResponsePipe : usb::SamplePipe;
        break;
    case DeviceFrame::Close:
        break;
    }
    return f;
}

Exchange planned(FuzzedDataProvider& in) {
    Exchange e;
    e.kind = Exchange::Kind(in.ConsumeIntegralInRange<int>(0, 3));
    e.settle = in.ConsumeIntegral<uint32_t>();
    e.dwell = in.ConsumeIntegral<uint32_t>();
    e.flag = in.ConsumeBool();
    for (uint8_t& b : e.settings)
        b = in.ConsumeIntegral<uint8_t>();
    if (e.kind == Exchange::BadRead) {
        e.zeroCount = in.ConsumeIntegralInRange<int>(-3, 30);
        e.dataCount = in.ConsumeIntegralInRange<int>(-3, 30);
        if (e.zeroCount >= 0 && e.dataCount >= 0 && e.zeroCount + e.dataCount <= 24)
            e.zeroCount = -1; // a good count of another shape would only meet the read's assertion
    }
    const int frames = in.ConsumeIntegralInRange<int>(0, MaxFrames);
    for (int i = 0; i < frames && in.remaining_bytes() > 0; ++i)
        e.frames.push_back(plannedFrame(in));
    return e;
}

bool knownResult(uint8_t result) {
    return result <= veltro::UsbNotReading;
}

void simple(veltro::TSPSimpleCommand& command) {
    const uint8_t result = command.Execute();
    if (!knownResult(result))
        std::abort();
    if (result == veltro::UsbOk && command.Response().Tag() != command.Packet().Tag())
        std::abort();
}

void read(veltro::TDetectorReadCommand& command, const Exchange& exchange) {
    const bool good = exchange.kind == Exchange::Read;
    const uint8_t begun =
        good ? command.BeginRead(exchange.settings.data(), 0, 8)
             : command.BeginRead(exchange.settings.data(), exchange.zeroCount, exchange.dataCount);
    if (!knownResult(begun))
        std::abort();
    if (!good && begun != veltro::UsbSettingError)
        std::abort();
    if (begun != veltro::UsbOk)
        return;
    const uint8_t result = command.CompleteRead(veltro::CompleteReadTimeout);
    if (!knownResult(result) || result == veltro::UsbTimeout)
        std::abort(); // every transfer of the read had its frame
    if (result == veltro::UsbOk &&
        (command.LastResponse().Tag() != command.Packet().Tag() ||
         command.LastResponse().LengthWord() != command.Samples().size()))
        std::abort();
    std::array<uint32_t, veltro::DetectorChannels> counts{};
    command.ChannelCounts(counts);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& folder = fuzz::makeFolder();
    setenv("VELTRO_REGISTRY", (folder / "registry.db").c_str(), 1);
    const std::string socket = (folder / "device.sock").string();
    reg::Key key;
    if (key.create(HKEY_LOCAL_MACHINE, veltro::ConfigurationKeyPath) != ERROR_SUCCESS ||
        reg::setString(key.get(), veltro::UsbDeviceValueName, "sim:" + socket) != ERROR_SUCCESS)
        std::abort();
    device = new FakeDevice(socket); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<Exchange> plan;
    while (in.remaining_bytes() > 0 && plan.size() < MaxExchanges)
        plan.push_back(planned(in));
    // The command objects hold the shared device; when the last goes, the connection closes and
    // the next input begins on a new one.
    veltro::TDetectorReadCommand reader;
    for (const Exchange& exchange : plan) {
        device->expect(exchange);
        switch (exchange.kind) {
        case Exchange::Supply: {
            veltro::TSupplyCommand command(exchange.settle, exchange.dwell);
            simple(command);
            break;
        }
        case Exchange::Loopback: {
            veltro::TLoopbackCommand command(exchange.flag);
            simple(command);
            break;
        }
        case Exchange::Read:
        case Exchange::BadRead:
            read(reader, exchange);
            break;
        }
    }
    return 0;
}
