#include "platform/iphlp/Ping.h"

#include "platform/iphlp/LoopbackGuard.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace iphlp {

namespace {

uint16_t checksum(const uint8_t* data, std::size_t size) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += uint32_t(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

PingResult ping(const std::string& dottedAddress, std::chrono::milliseconds timeout) {
    PingResult result;
    in_addr address{};
    if (inet_pton(AF_INET, dottedAddress.c_str(), &address) != 1) {
        result.message = "Invalid ip address";
        return result;
    }
    if (!destinationAllowed(address.s_addr)) {
        result.message = "Only loopback destinations are allowed here (VELTRO_LOOPBACK_ONLY)";
        return result;
    }
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        result.message = std::strerror(errno);
        return result;
    }
    const Socket socket(fd);
    static uint16_t sequence = 0;
    const uint16_t id = uint16_t(getpid());
    const uint16_t seq = ++sequence;
    uint8_t packet[64] = {};
    auto* echo = reinterpret_cast<icmphdr*>(packet);
    echo->type = ICMP_ECHO;
    echo->un.echo.id = htons(id);
    echo->un.echo.sequence = htons(seq);
    std::memcpy(packet + sizeof(icmphdr), "veltro motor setup ping", 23);
    echo->checksum = checksum(packet, sizeof packet);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) <
        0) {
        result.message = std::strerror(errno);
        return result;
    }
    const auto deadline = start + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            result.message = "Request timed out";
            return result;
        }
        uint8_t reply[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            continue;
        std::size_t offset = 0;
        if (raw) // a raw socket hands over the IP header too
            offset = std::size_t(reinterpret_cast<const iphdr*>(reply)->ihl) * 4;
        if (std::size_t(n) < offset + sizeof(icmphdr) || from.sin_addr.s_addr != address.s_addr)
            continue;
        const auto* answer = reinterpret_cast<const icmphdr*>(reply + offset);
        // A datagram socket rewrites the id to its own port; match on the sequence there.
        if (answer->type != ICMP_ECHOREPLY || ntohs(answer->un.echo.sequence) != seq ||
            (raw && ntohs(answer->un.echo.id) != id))
            continue;
        result.ok = true;
        result.roundTripMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return result;
    }
}

} // namespace iphlp
