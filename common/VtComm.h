// The mailslot records of the motion side and their reader and broadcaster templates: whole
// fixed-size records through the named mailslots of platform/ipc, reads that never wait.
#pragma once

#include "common/Assert.h"
#include "common/Exception.h"
#include "platform/ipc/Mailslot.h"
#include "platform/ipc/RuntimeFolder.h"

#include <cstdint>
#include <memory>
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
                            "): " + ipc::systemText(e.code().value()));
        }
    }

    // 1 when a record was read, 0 when none waits, -1 with the system error on failure (a
    // message of another size is reported and dropped).
    int Read(T& record, int& error) {
        const long next = m_slot->nextSize(error);
        if (next < 0)
            return -1;
        if (next == 0)
            return 0;
        if (std::size_t(next) != sizeof(T)) {
            char drop[1];
            m_slot->read(drop, sizeof drop, error);
            common::assertFailed("mxsize==sizeof(msg) && nxsize==sizeof(msg)", __FILE__, __LINE__);
            error = EMSGSIZE;
            return -1;
        }
        return m_slot->read(&record, sizeof(T), error) == long(sizeof(T)) ? 1 : -1;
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
                            "): " + ipc::systemText(e.code().value()));
        }
    }
    // 0 on success, else the system error.
    int Send(const T& record) { return m_slot ? m_slot->send(&record, sizeof(T)) : -1; }

private:
    std::unique_ptr<ipc::MailslotWriter> m_slot;
};
