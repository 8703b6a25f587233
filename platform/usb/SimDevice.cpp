#include "platform/usb/SimDevice.h"

#include "platform/usb/SimFrame.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace usb {

namespace {

std::error_code errnoError(int code) {
    return {code, std::generic_category()};
}

class SimDevice : public Device {
public:
    explicit SimDevice(int fd) : m_fd(fd), m_receiver([this] { receive(); }) {}
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;
    ~SimDevice() override {
        ::shutdown(m_fd, SHUT_RDWR);
        m_receiver.join();
        ::close(m_fd);
    }

    TransferResult bulkTransfer(uint8_t endpoint, std::span<uint8_t> data,
                                std::chrono::milliseconds timeout) override {
        return isInEndpoint(endpoint) ? read(endpoint, data, timeout) : write(endpoint, data);
    }

    void resetPipe(uint8_t endpoint) override {
        {
            const std::lock_guard lock(m_mutex);
            Pipe& pipe = m_pipes[endpoint];
            ++pipe.generation;
            pipe.frames.clear();
            if (!m_connected)
                return;
            ++pipe.resetsAwaited;
        }
        m_arrived.notify_all();
        send(sim::encodeResetPipe(endpoint));
    }

    bool connected() const override {
        const std::lock_guard lock(m_mutex);
        return m_connected;
    }

private:
    struct Pipe {
        std::deque<sim::Frame> frames;
        uint64_t generation = 0; // raised by every reset: transfers waiting then are cancelled
        int resetsAwaited = 0;   // frames arriving before the device's answer are stale
    };

    TransferResult write(uint8_t endpoint, std::span<const uint8_t> data) {
        if (!connected())
            return {errnoError(ENODEV), 0};
        if (const std::error_code error = send(sim::encodeFrame(endpoint, data)))
            return {error, 0};
        return {{}, data.size()};
    }

    std::error_code send(const std::vector<uint8_t>& frame) {
        const std::lock_guard lock(m_writeMutex);
        const std::error_code error = sim::writeAll(m_fd, frame);
        if (error)
            disconnect();
        return error ? errnoError(ENODEV) : error;
    }

    TransferResult read(uint8_t endpoint, std::span<uint8_t> data,
                        std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        Pipe& pipe = m_pipes[endpoint];
        const uint64_t generation = pipe.generation;
        const auto ready = [&] {
            return !pipe.frames.empty() || pipe.generation != generation || !m_connected;
        };
        if (timeout.count() > 0) {
            if (!m_arrived.wait_for(lock, timeout, ready))
                return {errnoError(ETIMEDOUT), 0};
        } else {
            m_arrived.wait(lock, ready);
        }
        if (pipe.generation != generation)
            return {errnoError(ECANCELED), 0};
        if (pipe.frames.empty())
            return {errnoError(ENODEV), 0};
        const sim::Frame frame = std::move(pipe.frames.front());
        pipe.frames.pop_front();
        if (frame.stall)
            return {errnoError(EPIPE), 0};
        if (frame.payload.size() > data.size())
            return {errnoError(EOVERFLOW), 0};
        if (!frame.payload.empty())
            std::memcpy(data.data(), frame.payload.data(), frame.payload.size());
        return {{}, frame.payload.size()};
    }

    void receive() {
        sim::FrameReader reader;
        uint8_t buffer[16384];
        try {
            for (;;) {
                const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                reader.feed({buffer, std::size_t(got)});
                while (auto frame = reader.next())
                    deliver(std::move(*frame));
            }
        } catch (const std::length_error&) {
            // A stream that sent an oversized frame cannot be trusted any further.
        }
        disconnect();
    }

    void deliver(sim::Frame frame) {
        {
            const std::lock_guard lock(m_mutex);
            if (const auto reset = sim::resetPipeEndpoint(frame)) {
                Pipe& pipe = m_pipes[*reset];
                if (pipe.resetsAwaited > 0)
                    --pipe.resetsAwaited;
                return;
            }
            if (frame.endpoint == sim::ControlEndpoint)
                return;
            Pipe& pipe = m_pipes[frame.endpoint];
            if (pipe.resetsAwaited > 0)
                return;
            pipe.frames.push_back(std::move(frame));
        }
        m_arrived.notify_all();
    }

    void disconnect() {
        {
            const std::lock_guard lock(m_mutex);
            m_connected = false;
        }
        m_arrived.notify_all();
    }

    const int m_fd;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<uint8_t, Pipe> m_pipes;
    bool m_connected = true;
    std::mutex m_writeMutex;
    std::thread m_receiver; // last: it starts running in the constructor
};

} // namespace

std::shared_ptr<Device> openSimDevice(const std::string& socketPath, std::error_code& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        error = errnoError(ENAMETOOLONG);
        return nullptr;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoError(errno);
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errnoError(errno);
        ::close(fd);
        return nullptr;
    }
    error.clear();
    return std::make_shared<SimDevice>(fd);
}

} // namespace usb
