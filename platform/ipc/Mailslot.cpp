/*
 * Carries whole records between processes of one user over Unix datagram sockets. Reader and
 * writer derive the same abstract address from the mailslot's name and the folder path, so both
 * must run with the same folder settings to meet. The reader binds that address and empties the
 * socket into m_waiting before each answer, which lets info() count records without losing them;
 * the writer connects once and then sends.
 */
#include "platform/ipc/Mailslot.h"

#include "platform/ipc/IpcFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

namespace {

constexpr std::size_t largestRecord = 65536;

std::string withoutPrefix(const std::string& name) {
    static const std::string prefix = "\\\\.\\mailslot\\";
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

// The abstract socket address of a mailslot: the user's folder scopes the name.
struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

Address addressOf(const std::string& name) {
    std::string path = "veltro-mailslot/" + hashText(folderPath().string()) + "/";
    // With Linux's 108-byte sun_path there is room for 108 - 1 - 33 = 74 name bytes; a longer name
    // is replaced by "#" and its 16-digit hash.
    const std::size_t room = sizeof(sockaddr_un::sun_path) - 1 - path.size();
    path += name.size() <= room ? name : "#" + hashText(name);
    Address a;
    a.address.sun_family = AF_UNIX;
    a.address.sun_path[0] = '\0'; // the abstract namespace
    std::memcpy(a.address.sun_path + 1, path.data(), path.size());
    // An abstract name has no terminator and every byte within the length counts, so the length
    // must end exactly with the path.
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    return a;
}

int datagramSocket(const std::string& what) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        raiseSystemError(errno, what);
    return fd;
}

} // namespace

MailslotReader::MailslotReader(const std::string& name, std::size_t maxMessageSize)
    : m_name(withoutPrefix(name)),
      m_maxMessageSize(maxMessageSize == 0 ? largestRecord : maxMessageSize) {
    const std::string what = "mailslot " + m_name;
    const Address a = addressOf(m_name);
    m_socket = datagramSocket(what);
    // Credentials are asked for before bind makes the socket reachable, so that no record comes in
    // ahead of the option.
    const int on = 1;
    if (::setsockopt(m_socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(m_socket, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
        // Saved before close, which may change errno.
        const int error = errno == EADDRINUSE ? EEXIST : errno;
        ::close(m_socket);
        raiseSystemError(error, what);
    }
}

MailslotReader::~MailslotReader() {
    ::close(m_socket);
}

void MailslotReader::drain() {
    std::vector<std::uint8_t> buffer(m_maxMessageSize + 1);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        iovec part{buffer.data(), buffer.size()};
        // Built anew for each record, as recvmsg overwrites the control length.
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // With MSG_TRUNC the result is the record's full length even when the buffer was too
        // small: at a limit of 100, a 250-byte record reports 250 and is dropped below.
        const ssize_t size = ::recvmsg(m_socket, &message, MSG_DONTWAIT | MSG_TRUNC);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: nothing more waits
        }
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS)
            continue;
        ucred sender{};
        std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
        if (sender.uid != ::geteuid() || std::size_t(size) > m_maxMessageSize)
            continue; // another user's record, or one too long for this mailslot
        m_waiting.emplace_back(buffer.begin(), buffer.begin() + size);
    }
}

MailslotReader::Info MailslotReader::info() {
    // A waiting record of zero bytes also gives a next size of 0, so the count is what tells
    // whether one waits.
    drain();
    return Info{m_maxMessageSize, m_waiting.empty() ? 0 : m_waiting.front().size(),
                m_waiting.size()};
}

std::optional<std::vector<std::uint8_t>> MailslotReader::read() {
    drain();
    if (m_waiting.empty())
        return std::nullopt;
    std::vector<std::uint8_t> record = std::move(m_waiting.front());
    m_waiting.pop_front();
    return record;
}

MailslotWriter::MailslotWriter(const std::string& name) : m_name(withoutPrefix(name)) {
    const std::string what = "mailslot " + m_name;
    const Address a = addressOf(m_name);
    m_socket = datagramSocket(what);
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
        const int error = errno == ECONNREFUSED ? ENOENT : errno;
        ::close(m_socket);
        raiseSystemError(error, what);
    }
}

MailslotWriter::~MailslotWriter() {
    ::close(m_socket);
}

void MailslotWriter::send(std::span<const std::uint8_t> record) {
    for (;;) {
        // A datagram goes out whole or not at all, so a non-negative result needs no check for a
        // partial send.
        if (::send(m_socket, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return;
        if (errno == EINTR)
            continue;
        raiseSystemError(errno == ECONNREFUSED || errno == ENOTCONN ? ENOENT : errno,
                         "mailslot " + m_name);
    }
}

} // namespace ipc
