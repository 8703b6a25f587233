// Mailslots, the stand-in for Win32 mailslots: Unix datagram sockets in the abstract namespace,
// one reader bound per name (a second reader fails), whole records per write, reads that never
// wait. Only messages of this user are read: a reader drops those of any other user unread.
#pragma once

#include <cstddef>
#include <string>

namespace ipc {

// The name in the abstract namespace: this user's, and this runtime folder's (so that sessions
// with runtime folders of their own, tests among them, do not meet).
std::string mailslotAbstractName(const std::string& name);

class MailslotReader {
public:
    // std::system_error (EADDRINUSE while another reader has the name).
    MailslotReader(const std::string& name, std::size_t maxMessageSize);
    ~MailslotReader();
    MailslotReader(const MailslotReader&) = delete;
    MailslotReader& operator=(const MailslotReader&) = delete;

    std::size_t maxMessageSize() const { return m_max; }
    // Whether a message waits, and the size of the next: 0 when none. -1 with `error` on failure.
    long nextSize(int& error);
    // Reads the next message into buffer (at most `size` bytes; the rest of a longer one is
    // lost): the bytes read, 0 when none waits, -1 with `error` on failure.
    long read(void* buffer, std::size_t size, int& error);

private:
    bool dropForeign(int& error);
    std::string m_name;
    std::size_t m_max;
    int m_fd = -1;
};

class MailslotWriter {
public:
    // std::system_error (ECONNREFUSED when no reader has the name).
    explicit MailslotWriter(const std::string& name);
    ~MailslotWriter();
    MailslotWriter(const MailslotWriter&) = delete;
    MailslotWriter& operator=(const MailslotWriter&) = delete;

    // One whole record: 0, or the system's error number.
    int send(const void* data, std::size_t size);

private:
    int m_fd = -1;
};

} // namespace ipc
