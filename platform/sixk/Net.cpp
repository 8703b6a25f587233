#include "platform/sixk/Net.h"

#include "platform/iphlp/LoopbackGuard.h"
#include "platform/sixk/ComSrvError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sixk {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// Whether the latest id answered is `id` or a later one (ids count up, answers keep their order).
bool answered(uint32_t latest, uint32_t id) {
    return latest != 0 && int32_t(latest - id) >= 0;
}

bool parseDotted(const std::string& address, in_addr* out) {
    // inet_pton takes exactly four decimal numbers 0..255 and nothing else.
    return inet_pton(AF_INET, address.c_str(), out) == 1;
}

bool connectWithin(int fd, const sockaddr_in& peer, int timeoutMs) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (rc != 0 && errno == EINPROGRESS) {
        // A signal that arrives meanwhile ends the wait early; the connection goes on.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pollfd p{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = poll(&p, 1, remainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        rc = ready == 1 ? 0 : -1;
        int error = 0;
        socklen_t length = sizeof error;
        if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0))
            rc = -1;
    }
    fcntl(fd, F_SETFL, flags);
    return rc == 0;
}

} // namespace

Net::~Net() {
    std::lock_guard lock(m_mutex);
    closeLocked();
}

void Net::closeLocked() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_lost = true;
    m_reader = {};
}

int16_t Net::Connect(const std::string& address) {
    std::unique_lock lock(m_mutex);
    closeLocked();
    m_text.clear();
    m_status.clear();
    in_addr ip{};
    if (!parseDotted(address, &ip))
        return comSrv::InvalidParameter;
    if (!iphlp::destinationAllowed(ip.s_addr))
        return comSrv::ConnectFailed;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return comSrv::CannotCreateSocket;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(m_port);
    peer.sin_addr = ip;
    if (!connectWithin(fd, peer, int(m_replyTimeout.count()))) {
        ::close(fd);
        return comSrv::ConnectFailed;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_lost = false;
    return comSrv::Ok;
}

bool Net::sendFrame(std::unique_lock<std::mutex>&, const std::string& frame) {
    if (m_fd < 0 || m_lost)
        return false;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_lost = true;
            return false;
        }
        sent += std::size_t(n);
    }
    return true;
}

int16_t Net::Write(const std::string& text) {
    std::unique_lock lock(m_mutex);
    if (m_fd < 0)
        return comSrv::NotConnected;
    if (m_lost)
        return comSrv::ConnectionShutDown;
    if (!sendFrame(lock, wire::encode(wire::FrameType::Write, text)))
        return comSrv::ConnectionShutDown;
    return int16_t(text.size() > 32767 ? 32767 : text.size());
}

void Net::handle(wire::Frame frame) {
    switch (frame.type) {
    case wire::FrameType::Text:
        m_text += frame.payload;
        break;
    case wire::FrameType::FastStatus:
        // Answers come in the order asked: the latest id answered covers every earlier one.
        m_status.assign(frame.payload.begin() + std::min<std::size_t>(4, frame.payload.size()),
                        frame.payload.end());
        if (const uint32_t id = wire::readId(frame.payload); id != 0) {
            m_lastStatusId = id;
            m_answer = m_status;
        }
        break;
    case wire::FrameType::Sync:
        m_lastSyncId = wire::readId(frame.payload);
        break;
    case wire::FrameType::Control:
        m_controlReply = frame.payload;
        ++m_controlReplies;
        break;
    default:
        break; // frames only the controller reads are ignored
    }
}

bool Net::drain(std::unique_lock<std::mutex>&) {
    if (m_fd < 0 || m_lost)
        return false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_reader.feed(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_lost = true; // end of stream or a socket error
        break;
    }
    try {
        while (auto frame = m_reader.next())
            handle(std::move(*frame));
    } catch (const wire::FramingError&) {
        m_lost = true;
    }
    return !m_lost;
}

template <typename Done> bool Net::waitFor(Clock::time_point deadline, Done done) {
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(m_mutex);
            const bool alive = drain(lock);
            if (done())
                return true;
            if (!alive)
                return false;
            fd = m_fd;
        }
        const int wait = remainingMs(deadline);
        if (wait == 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, wait);
    }
}

std::string Net::Read() {
    std::unique_lock lock(m_mutex);
    drain(lock);
    std::string text;
    text.swap(m_text);
    return text;
}

bool Net::WaitForText(std::chrono::milliseconds timeout) {
    return waitFor(Clock::now() + timeout, [&] { return !m_text.empty(); });
}

void Net::Flush() {
    uint32_t id = 0;
    {
        std::unique_lock lock(m_mutex);
        id = m_nextId++;
        if (!sendFrame(lock, wire::encodeId(wire::FrameType::Sync, id))) {
            m_text.clear();
            return;
        }
    }
    waitFor(Clock::now() + m_replyTimeout, [&] { return answered(m_lastSyncId, id); });
    std::lock_guard lock(m_mutex);
    m_text.clear();
}

std::vector<uint8_t> Net::GetFastStatus() {
    std::unique_lock lock(m_mutex);
    if (!drain(lock))
        return {};
    return m_status;
}

std::vector<uint8_t> Net::RequestFastStatus() {
    uint32_t id = 0;
    {
        std::unique_lock lock(m_mutex);
        id = m_nextId++;
        if (!sendFrame(lock, wire::encodeId(wire::FrameType::UpdateRequest, id)))
            return {};
    }
    if (!waitFor(Clock::now() + m_replyTimeout, [&] { return answered(m_lastStatusId, id); }))
        return {};
    std::lock_guard lock(m_mutex);
    return m_answer;
}

void Net::SetFastStatusEnabled(bool enabled) {
    std::unique_lock lock(m_mutex);
    std::string payload(1, char(3));
    payload += wire::idBytes(enabled ? 1 : 0);
    sendFrame(lock, wire::encode(wire::FrameType::Property, payload));
}

void Net::SetFastStatusInterval(int16_t milliseconds) {
    std::unique_lock lock(m_mutex);
    std::string payload(1, char(12));
    payload += wire::idBytes(uint32_t(int32_t(milliseconds)));
    sendFrame(lock, wire::encode(wire::FrameType::Property, payload));
}

bool Net::ConnectionLost() {
    std::unique_lock lock(m_mutex);
    drain(lock);
    return m_lost;
}

std::string Net::Control(const std::string& line) {
    uint32_t before = 0;
    {
        std::unique_lock lock(m_mutex);
        drain(lock);
        before = m_controlReplies;
        if (!sendFrame(lock, wire::encode(wire::FrameType::Control, line)))
            return {};
    }
    if (!waitFor(Clock::now() + m_replyTimeout, [&] { return m_controlReplies != before; }))
        return {};
    std::lock_guard lock(m_mutex);
    return m_controlReply;
}

} // namespace sixk
