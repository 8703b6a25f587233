#include "platform/iphlp/NeighbourTable.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace iphlp {

namespace {

// One request on a route netlink socket of its own; `each` sees every answering message.
int request(nlmsghdr* message, const std::function<void(const nlmsghdr&)>& each) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    message->nlmsg_seq = 1;
    int result = 0;
    if (::sendto(fd, message, message->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        result = errno;
        ::close(fd);
        return result;
    }
    alignas(nlmsghdr) char buffer[32768];
    for (bool done = false; !done;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result = n < 0 ? errno : EIO;
            break;
        }
        int left = int(n);
// NLMSG_OK compares the header's unsigned length with the signed byte count it is given; the
// count is never negative here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
#pragma GCC diagnostic pop
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                result = -error->error;
                done = true;
                break;
            }
            each(*h);
            if (!(h->nlmsg_flags & NLM_F_MULTI))
                done = true;
        }
    }
    ::close(fd);
    return result;
}

void addAttribute(nlmsghdr* message, unsigned short type, const void* data, std::size_t size) {
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(message) +
                                                NLMSG_ALIGN(message->nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = RTA_LENGTH(size);
    if (size)
        std::memcpy(RTA_DATA(attribute), data, size);
    message->nlmsg_len = NLMSG_ALIGN(message->nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

template <typename Header> struct Message {
    nlmsghdr header;
    Header body;
    char attributes[256];
};

} // namespace

int GetBestInterface(uint32_t destAddr, uint32_t* bestIfIndex) {
    Message<rtmsg> m{};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    m.header.nlmsg_type = RTM_GETROUTE;
    m.header.nlmsg_flags = NLM_F_REQUEST;
    m.body.rtm_family = AF_INET;
    m.body.rtm_dst_len = 32;
    addAttribute(&m.header, RTA_DST, &destAddr, sizeof destAddr);
    bool found = false;
    const int result = request(&m.header, [&](const nlmsghdr& h) {
        if (h.nlmsg_type != RTM_NEWROUTE)
            return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&h));
        int length = int(RTM_PAYLOAD(&h));
        for (auto* a = RTM_RTA(route); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            if (a->rta_type == RTA_OIF) {
                std::memcpy(bestIfIndex, RTA_DATA(a), sizeof *bestIfIndex);
                found = true;
            }
        }
    });
    if (result != 0)
        return result;
    return found ? 0 : ENETUNREACH;
}

int GetIpNetTable(std::vector<IpNetRow>& table) {
    table.clear();
    Message<ndmsg> m{};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    m.header.nlmsg_type = RTM_GETNEIGH;
    m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    m.body.ndm_family = AF_INET;
    return request(&m.header, [&](const nlmsghdr& h) {
        if (h.nlmsg_type != RTM_NEWNEIGH)
            return;
        const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(&h));
        if (entry->ndm_family != AF_INET)
            return;
        IpNetRow row;
        row.index = uint32_t(entry->ndm_ifindex);
        const auto state = entry->ndm_state;
        row.type = state & NUD_PERMANENT                                         ? NetTypeStatic
                   : state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE) ? NetTypeDynamic
                   : state & (NUD_FAILED | NUD_INCOMPLETE)                       ? NetTypeInvalid
                                                                                 : NetTypeOther;
        int length = int(h.nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
        for (auto* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) +
                                                       NLMSG_ALIGN(sizeof(ndmsg)));
             RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            const auto size = std::size_t(RTA_PAYLOAD(a));
            if (a->rta_type == NDA_DST && size == 4)
                std::memcpy(&row.addr, RTA_DATA(a), 4);
            if (a->rta_type == NDA_LLADDR) {
                row.physAddrLen = uint32_t(std::min(size, row.physAddr.size()));
                std::memcpy(row.physAddr.data(), RTA_DATA(a), row.physAddrLen);
            }
        }
        table.push_back(row);
    });
}

int CreateIpNetEntry(const IpNetRow& row) {
    Message<ndmsg> m{};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    m.header.nlmsg_type = RTM_NEWNEIGH;
    m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_REPLACE;
    m.body.ndm_family = AF_INET;
    m.body.ndm_ifindex = int(row.index);
    m.body.ndm_state = NUD_PERMANENT;
    addAttribute(&m.header, NDA_DST, &row.addr, sizeof row.addr);
    addAttribute(&m.header, NDA_LLADDR, row.physAddr.data(),
                 std::min<std::size_t>(row.physAddrLen, row.physAddr.size()));
    return request(&m.header, [](const nlmsghdr&) {});
}

std::string systemText(int code) {
    return std::strerror(code);
}

} // namespace iphlp
