// Mailslots of the machine (the user's processes), the stand-in for Win32 mailslots: one reader
// owns a name and receives whole records; any process of the same user may write records to it.
// A mailslot is a Unix datagram socket in the abstract namespace, scoped by the user's private
// folder (IpcFolder.h): it vanishes with its reader, crash included, and a second reader of a
// name fails. Reads never block. The reader takes only records of senders of its own user (the
// kernel tells the sender's credentials with each record); others are dropped unread.
// Names may carry the Win32 prefix "\\.\mailslot\", which is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ipc {

class MailslotReader {
public:
    // Records longer than maxMessageSize are dropped (0: records up to 64 KiB). Raises
    // std::system_error with EEXIST when another reader holds the name.
    MailslotReader(const std::string& name, std::size_t maxMessageSize);
    MailslotReader(const MailslotReader&) = delete;
    MailslotReader& operator=(const MailslotReader&) = delete;
    ~MailslotReader();

    const std::string& name() const { return m_name; }

    struct Info {
        std::size_t maxMessageSize;
        std::size_t nextSize; // 0 when no record waits
        std::size_t count;
    };
    // What waits now.
    Info info();
    // The next record, whole; nothing when none waits.
    std::optional<std::vector<std::uint8_t>> read();

private:
    void drain();

    std::string m_name;
    std::size_t m_maxMessageSize;
    int m_socket = -1;
    std::deque<std::vector<std::uint8_t>> m_waiting;
};

class MailslotWriter {
public:
    // Raises std::system_error with ENOENT when no reader holds the name.
    explicit MailslotWriter(const std::string& name);
    MailslotWriter(const MailslotWriter&) = delete;
    MailslotWriter& operator=(const MailslotWriter&) = delete;
    ~MailslotWriter();

    // Writes one record, whole, without waiting; std::system_error when the reader has gone
    // (ENOENT) or cannot take more now (EAGAIN).
    void send(std::span<const std::uint8_t> record);

private:
    std::string m_name;
    int m_socket = -1;
};

} // namespace ipc
