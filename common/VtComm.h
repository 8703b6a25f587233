// The mailslot records of the motion side and their reader and broadcaster templates: whole
// fixed-size records through the named mailslots of platform/ipc, reads that never wait.
#pragma once

#include "common/Assert.h"
#include "common/Exception.h"
#include "platform/ipc/Mailslot.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <system_error>

// A joystick button event (12 bytes, little-endian).
struct TBtnMsg {
    int32_t Button = 0; // index in the joystick's button list, from 0
    uint8_t Down = 0;   // 1 pressed, 0 released
    uint8_t padding[3] = {};
    uint32_t TimeStamp = 0; // tick count (ms) when the joystick program handled it
};
static_assert(sizeof(TBtnMsg) == 12);

// The mailslot path of a name, "\\.\mailslot\<name>".
inline std::string MailslotPath(const std::string& name) {
    return "\\\\.\\mailslot\\" + name;
}

template <typename T> class TMailslotReader {
public:
    explicit TMailslotReader(const std::string& name) : m_name(name) {
        try {
            m_slot = std::make_unique<ipc::MailslotReader>(MailslotPath(name), sizeof(T));
        } catch (const std::system_error& e) {
            throw Exception("TMailslotReader constructor failure in CreateFile(" + name +
                            "): " + e.code().message());
        }
    }

    // 1 when a record was read, 0 when none waits, -1 with the system error on failure (a
    // message of another size is reported and dropped).
    int Read(T& record, int& error) {
        try {
            const ipc::MailslotReader::Info info = m_slot->info();
            if (info.nextSize == 0)
                return 0;
            const auto message = m_slot->read();
            if (!message)
                return 0;
            if (message->size() != sizeof(T)) {
                common::assertFailed("mxsize==sizeof(msg) && nxsize==sizeof(msg)", __FILE__,
                                     __LINE__);
                error = EMSGSIZE;
                return -1; // the message is dropped
            }
            std::memcpy(&record, message->data(), sizeof(T));
            return 1;
        } catch (const std::system_error& e) {
            error = e.code().value();
            return -1;
        }
    }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    std::unique_ptr<ipc::MailslotReader> m_slot;
};

template <typename T> class TMailslotBroadcaster {
public:
    explicit TMailslotBroadcaster(const std::string& name) {
        try {
            m_slot = std::make_unique<ipc::MailslotWriter>(MailslotPath(name));
        } catch (const std::system_error& e) {
            throw Exception("TMailslotBroadcaster constructor failure in CreateFile(" + name +
                            "): " + e.code().message());
        }
    }
    // 0 on success, else the system error.
    int Send(const T& record) {
        if (!m_slot)
            return -1;
        try {
            m_slot->send(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record), sizeof(T)));
            return 0;
        } catch (const std::system_error& e) {
            return e.code().value();
        }
    }

private:
    std::unique_ptr<ipc::MailslotWriter> m_slot;
};
