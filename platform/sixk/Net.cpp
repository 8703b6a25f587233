#include "platform/sixk/Net.h"

#include "platform/iphlp/LoopbackGuard.h"
#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/FastStatusRecord.h"
#include "platform/sixk/Protocol.h"

#include <algorithm>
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

namespace eth = ethernet;

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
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

sockaddr_in peerOf(in_addr ip, unsigned port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(uint16_t(port));
    peer.sin_addr = ip;
    return peer;
}

// A TCP connection to one of the controller's ports, -1 when it cannot be made. Unacknowledged
// data and a silent peer end it after `lostAfterMs`.
int connectTcp(in_addr ip, unsigned port, int timeoutMs, int lostAfterMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!connectWithin(fd, peerOf(ip, port), timeoutMs)) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const unsigned userTimeout = unsigned(lostAfterMs);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    const int idle = std::max(1, lostAfterMs / 3000), interval = 1, probes = 3;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    return fd;
}

int connectUdp(in_addr ip, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in peer = peerOf(ip, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

sockaddr_in localOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

// The earliest prompt in `text` from `from` on, npos when none.
std::size_t findPrompt(const std::string& text) {
    return std::min(text.find(eth::ReadyPrompt), text.find(eth::ErrorPrompt));
}

// How many bytes at the end of `text` could begin a prompt that has not arrived in full.
std::size_t promptStart(const std::string& text) {
    for (std::size_t n = std::min<std::size_t>(text.size(), eth::ReadyPrompt.size() - 1); n > 0;
         --n) {
        const std::string_view tail(text.data() + text.size() - n, n);
        if (eth::ReadyPrompt.starts_with(tail) || eth::ErrorPrompt.starts_with(tail))
            return n;
    }
    return 0;
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

Net::~Net() {
    const bool forked = m_beat && m_beat->owner != getpid();
    stopHeartbeat();
    if (forked) {
        // A copy in a child process: the lock may have been held by a thread that did not come
        // along, and the child is on its own.
        closeLocked();
        return;
    }
    std::lock_guard lock(m_mutex);
    closeLocked();
}

void Net::setWatchdog(std::chrono::milliseconds timer, uint32_t ticker) {
    std::lock_guard lock(m_mutex);
    m_watchdogTimer = std::max(timer, std::chrono::milliseconds(1));
    m_watchdogTicker = std::max<uint32_t>(ticker, 1);
}

void Net::closeLocked() {
    closeFd(m_command);
    closeFd(m_variables);
    closeFd(m_status);
    closeFd(m_watchdog);
    m_lost = true;
}

int16_t Net::Connect(const std::string& address) {
    stopHeartbeat();
    std::unique_lock lock(m_mutex);
    closeLocked();
    m_text.clear();
    m_held.clear();
    m_flushedHeld = 0;
    m_outstanding = m_skip = 0;
    m_afterReturn = false;
    m_record.clear();
    m_answer.clear();
    m_awaiting = false;
    m_streaming = false;
    m_watchdogIn.clear();
    m_echoSeen = false;
    in_addr ip{};
    if (!parseDotted(address, &ip) || !eth::commandPortUsable(m_port))
        return comSrv::InvalidParameter;
    if (!iphlp::destinationAllowed(ip.s_addr))
        return comSrv::ConnectFailed;
    const int wait = int(m_replyTimeout.count());
    const int lostAfter = int(m_watchdogTimer.count() * m_watchdogTicker);
    // The command port first: the status port serves a client once it is connected.
    auto fail = [&](int16_t code) {
        closeLocked();
        return code;
    };
    if ((m_command = connectTcp(ip, m_port, wait, lostAfter)) < 0)
        return fail(comSrv::CommandSocket);
    if ((m_status = connectUdp(ip, m_port + eth::StatusOffset)) < 0)
        return fail(comSrv::FastStatusSocket);
    if ((m_variables = connectTcp(ip, m_port + eth::VariableOffset, wait, lostAfter)) < 0)
        return fail(comSrv::AlarmSocket);
    if ((m_watchdog = connectTcp(ip, m_port + eth::WatchdogOffset, wait, lostAfter)) < 0)
        return fail(comSrv::WatchdogSocket);
    const sockaddr_in command = localOf(m_command);
    eth::WatchdogPacket packet;
    packet.timerMs = uint32_t(m_watchdogTimer.count());
    packet.ticker = m_watchdogTicker;
    packet.address = ntohl(command.sin_addr.s_addr);
    packet.commandPort = ntohs(command.sin_port);
    packet.statusPort = ntohs(localOf(m_status).sin_port);
    m_watchdogPacket = eth::encode(packet);
    if (!sendAll(m_watchdog, m_watchdogPacket))
        return fail(comSrv::WatchdogSocket);
    m_lost = false;
    m_lastEcho = Clock::now();
    startHeartbeat(); // its first beat waits a timer interval, long after the lock is let go
    lock.unlock();
    return comSrv::Ok;
}

bool Net::sendAll(int fd, const std::string& bytes) {
    if (fd < 0)
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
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

void Net::countLines(const std::string& text) {
    // As the controller reads lines: CR, LF or CR LF ends one, and so does a ':' that ends what
    // was sent.
    for (const char c : text) {
        const bool lineFeedAfterReturn = c == '\n' && m_afterReturn;
        m_afterReturn = c == '\r';
        if ((c == '\r' || c == '\n') && !lineFeedAfterReturn)
            ++m_outstanding;
    }
    if (!text.empty() && text.back() == ':')
        ++m_outstanding;
}

int16_t Net::Write(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_command < 0)
        return comSrv::NotConnected;
    drain();
    if (m_lost || !sendAll(m_command, text))
        return comSrv::ConnectionShutDown;
    countLines(text);
    return int16_t(text.size() > 32767 ? 32767 : text.size());
}

void Net::takeOutput(const char* data, std::size_t size) {
    m_held.append(data, size);
    // The first m_flushedHeld bytes came before a Flush: a prompt they begin still counts, and
    // they and it are dropped.
    auto dropFront = [&](std::size_t n) {
        m_held.erase(0, n);
        m_flushedHeld = m_flushedHeld > n ? m_flushedHeld - n : 0;
    };
    for (std::size_t at = findPrompt(m_held); at != std::string::npos; at = findPrompt(m_held)) {
        const std::size_t end = at + eth::ReadyPrompt.size();
        if (m_skip > 0)
            --m_skip;
        else if (at >= m_flushedHeld)
            m_text.append(m_held, m_flushedHeld, end - m_flushedHeld);
        if (m_outstanding > 0)
            --m_outstanding;
        dropFront(end);
    }
    const std::size_t free = m_held.size() - promptStart(m_held);
    if (m_skip == 0 && free > m_flushedHeld)
        m_text.append(m_held, m_flushedHeld, free - m_flushedHeld);
    dropFront(free);
}

void Net::drainCommand() {
    char buffer[8192];
    while (m_command >= 0) {
        const ssize_t n = ::recv(m_command, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            takeOutput(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_lost = true; // end of stream or a socket error
        break;
    }
}

void Net::drainVariables() {
    char buffer[4096];
    while (m_variables >= 0) {
        const ssize_t n = ::recv(m_variables, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (m_awaiting) // anything else is the rest of a record nobody waits for any more
                m_answer.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_lost = true;
        break;
    }
}

void Net::drainStatus() {
    uint8_t buffer[2048];
    while (m_status >= 0) {
        const ssize_t n = ::recv(m_status, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_record = ethernet::swapWords(std::span(buffer, std::size_t(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing waiting, or an error a datagram socket reports for a datagram sent before
        // (the stream's loss shows on the connections).
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n == 0)
            continue; // an empty datagram
        break;
    }
}

void Net::drainWatchdog() {
    char buffer[512];
    while (m_watchdog >= 0) {
        const ssize_t n = ::recv(m_watchdog, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_watchdogIn.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_lost = true;
        break;
    }
    while (m_watchdogIn.size() >= eth::WatchdogPacketSize) {
        // The controller echoes each packet.
        m_echoSeen = true;
        m_lastEcho = Clock::now();
        m_watchdogIn.erase(0, eth::WatchdogPacketSize);
    }
    if (m_echoSeen && m_command >= 0 &&
        Clock::now() - m_lastEcho > m_watchdogTimer * m_watchdogTicker)
        m_lost = true;
}

void Net::drain() {
    if (m_command < 0)
        return;
    drainCommand();
    drainVariables();
    drainStatus();
    drainWatchdog();
}

template <typename Done> bool Net::waitFor(Clock::time_point deadline, int Net::*fd, Done done) {
    for (;;) {
        int watched = -1;
        {
            std::lock_guard lock(m_mutex);
            drain();
            if (done())
                return true;
            if (m_lost || m_command < 0)
                return false;
            watched = this->*fd;
        }
        const int wait = remainingMs(deadline);
        if (wait == 0)
            return false;
        // Another thread's call may take in what arrives (every call drains every port), so
        // the wait on the port is short and the condition is looked at again.
        pollfd p{watched, POLLIN, 0};
        ::poll(&p, 1, std::min(wait, 10));
    }
}

std::string Net::Read() {
    std::lock_guard lock(m_mutex);
    drain();
    std::string text;
    text.swap(m_text);
    return text;
}

bool Net::WaitForText(std::chrono::milliseconds timeout) {
    return waitFor(Clock::now() + timeout, &Net::m_command, [&] { return !m_text.empty(); });
}

void Net::Flush() {
    {
        std::lock_guard lock(m_mutex);
        drain();
        m_text.clear();
        m_flushedHeld = m_held.size();
        m_skip = m_outstanding;
    }
    const bool answered =
        waitFor(Clock::now() + m_replyTimeout, &Net::m_command, [&] { return m_skip == 0; });
    std::lock_guard lock(m_mutex);
    if (!answered) // given up: what still comes for those lines is taken as it comes
        m_skip = m_outstanding = 0;
    m_text.clear();
}

std::vector<uint8_t> Net::GetFastStatus() {
    std::lock_guard lock(m_mutex);
    drain();
    if (m_lost || m_command < 0)
        return {};
    return m_record;
}

std::vector<uint8_t> Net::RequestFastStatus() {
    const std::lock_guard request(m_requestMutex);
    {
        std::lock_guard lock(m_mutex);
        drain(); // what is left of an earlier answer goes now
        m_answer.clear();
        if (m_lost || m_command < 0 || !sendAll(m_variables, eth::statusRequestPacket()))
            return {};
        m_awaiting = true;
    }
    // The whole record, or what came before the controller fell silent.
    const auto first = Clock::now() + m_replyTimeout;
    const auto pause = m_replyTimeout / 10;
    std::size_t seen = 0;
    auto deadline = first;
    for (;;) {
        const bool whole = waitFor(deadline, &Net::m_variables, [&] {
            return m_answer.size() >= FastStatusSize || m_answer.size() > seen;
        });
        std::lock_guard lock(m_mutex);
        if (whole && m_answer.size() < FastStatusSize) {
            seen = m_answer.size();
            deadline = Clock::now() + pause;
            continue;
        }
        m_awaiting = false;
        if (m_lost || m_answer.empty()) {
            m_answer.clear();
            return {};
        }
        const std::size_t size = std::min(m_answer.size(), FastStatusSize);
        m_record =
            ethernet::swapWords(std::span(reinterpret_cast<const uint8_t*>(m_answer.data()), size));
        m_answer.clear();
        return m_record;
    }
}

void Net::sendStatusEnable() {
    if (m_status < 0 || m_lost)
        return;
    const std::string packet = eth::statusEnablePacket(m_streaming ? m_interval : 0);
    // A datagram the network loses is sent again with the next watchdog packet.
    ::send(m_status, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Net::SetFastStatusEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_streaming = enabled;
    sendStatusEnable();
}

void Net::SetFastStatusInterval(int16_t milliseconds) {
    std::lock_guard lock(m_mutex);
    if (milliseconds <= 0)
        return;
    m_interval = uint32_t(milliseconds);
    if (m_streaming)
        sendStatusEnable();
}

bool Net::ConnectionLost() {
    std::lock_guard lock(m_mutex);
    drain();
    return m_lost || m_command < 0;
}

void Net::sendWatchdog() {
    if (m_watchdog < 0 || m_lost)
        return;
    sendAll(m_watchdog, m_watchdogPacket);
    if (m_streaming)
        sendStatusEnable();
}

void Net::heartbeat() {
    Beat& b = *m_beat;
    std::unique_lock beat(b.mutex);
    while (!b.stop) {
        b.wake.wait_for(beat, b.interval);
        if (b.stop)
            break;
        beat.unlock();
        {
            std::lock_guard lock(m_mutex);
            drain();
            sendWatchdog();
        }
        beat.lock();
    }
}

void Net::startHeartbeat() {
    m_beat = std::make_unique<Beat>();
    m_beat->owner = getpid();
    m_beat->interval = m_watchdogTimer;
    m_beat->thread = std::thread([this] { heartbeat(); });
}

void Net::stopHeartbeat() {
    if (!m_beat)
        return;
    if (m_beat->owner != getpid()) {
        // A copy in a child process: nothing of the thread's is touched, not even destroyed.
        static_cast<void>(m_beat.release());
        return;
    }
    {
        std::lock_guard beat(m_beat->mutex);
        m_beat->stop = true;
    }
    m_beat->wake.notify_all();
    m_beat->thread.join();
    m_beat.reset();
}

} // namespace sixk
