#include "platform/ipc/Mailslot.h"

#include "platform/ipc/RuntimeFolder.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

namespace {

socklen_t addressFor(const std::string& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    const std::string path = mailslotAbstractName(name);
    const std::size_t length = std::min(path.size(), sizeof address->sun_path - 1);
    std::memcpy(address->sun_path + 1, path.data(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

} // namespace

std::string mailslotAbstractName(const std::string& name) {
    const std::size_t folder = std::hash<std::string>{}(runtimeFolder().string());
    return "veltro/" + std::to_string(::getuid()) + "/" + std::to_string(folder % 1000000007) +
           "/" + name;
}

MailslotReader::MailslotReader(const std::string& name, std::size_t maxMessageSize)
    : m_name(name), m_max(maxMessageSize) {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), name);
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof one);
    sockaddr_un address;
    const socklen_t length = addressFor(name, &address);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), name);
    }
}

MailslotReader::~MailslotReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MailslotReader::dropForeign(int& error) {
    for (;;) {
        char byte;
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd, &message, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            error = errno;
            return false;
        }
        bool ours = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials;
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                ours = credentials.uid == ::getuid();
            }
        }
        if (ours)
            return true;
        ::recv(m_fd, &byte, 1, MSG_DONTWAIT); // another user's message: dropped unread
    }
}

long MailslotReader::nextSize(int& error) {
    if (!dropForeign(error))
        return -1;
    const ssize_t n = ::recv(m_fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        error = errno;
        return -1;
    }
    return long(n);
}

long MailslotReader::read(void* buffer, std::size_t size, int& error) {
    if (!dropForeign(error))
        return -1;
    const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        error = errno;
        return -1;
    }
    return long(n);
}

MailslotWriter::MailslotWriter(const std::string& name) {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), name);
    sockaddr_un address;
    const socklen_t length = addressFor(name, &address);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), name);
    }
}

MailslotWriter::~MailslotWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int MailslotWriter::send(const void* data, std::size_t size) {
    if (m_fd < 0)
        return EBADF;
    const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == ssize_t(size) ? 0 : (n < 0 ? errno : EMSGSIZE);
}

} // namespace ipc
