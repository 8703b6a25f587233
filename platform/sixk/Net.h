// The stand-in for the 6K controller's communication server (class Net): one TCP connection to
// the controller's command port carrying command text, the controller's output and its 280-byte
// fast-status record, framed as Wire.h says. The motion code calls it the way the original called
// the server's dispatch members:
//   Connect (27), Write (26), Read (25), Flush (30), GetFastStatus (17), the fast-status update
//   request (35), the boolean property 3 (fast-status stream on), the 16-bit property 12 (the
//   stream's interval in ms) and the property 32 read by the connection check (true while the
//   link is down).
// One object may be used from several threads at once (each call is atomic); whole command
// exchanges are serialised by the caller's command lock, not here.
#pragma once

#include "platform/sixk/Wire.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sixk {

class Net {
public:
    // The controller's usual command port.
    static constexpr uint16_t DefaultPort = 5002;

    Net() = default;
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;
    ~Net();

    // The TCP port Connect dials; a setting beside the address.
    void setPort(uint16_t port) { m_port = port; }
    uint16_t port() const { return m_port; }
    // How long Connect, Flush, the update request and a control line wait for the controller.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }

    // Connects to a dotted IPv4 address (strictly four numbers 0..255): comSrv::Ok, or the
    // negative code of the failure (InvalidParameter for a malformed address, ConnectFailed when
    // refused, unreachable, or outside loopback under VELTRO_LOOPBACK_ONLY). A connected object
    // closes its old connection first.
    int16_t Connect(const std::string& address);
    // Sends command text: the number of characters (at most 32767), or a negative code.
    int16_t Write(const std::string& text);
    // The controller's output received so far; taken out of the buffer.
    std::string Read();
    // Waits until output is waiting to be read, at most `timeout`; true when some is.
    bool WaitForText(std::chrono::milliseconds timeout);
    // Discards every byte the controller sent so far, including the answers to commands already
    // written that are still on their way (a round trip through the controller).
    void Flush();
    // The last fast-status record received: empty before the first one and once the link is
    // lost (a record of a lost link says nothing of where the stage is now).
    std::vector<uint8_t> GetFastStatus();
    // Asks the controller for a fresh record and waits (bounded) until it is here: the record
    // that answered (a streamed one arriving after it does not stand in for it), or empty when
    // none came (the link is lost, or the controller did not answer in time).
    std::vector<uint8_t> RequestFastStatus();
    // Property 3 and property 12.
    void SetFastStatusEnabled(bool enabled);
    void SetFastStatusInterval(int16_t milliseconds);
    // Property 32: true when there is no working connection.
    bool ConnectionLost();

    // A control line for the simulator (its README lists them); its answer, or "" when none came.
    std::string Control(const std::string& line);

private:
    using Clock = std::chrono::steady_clock;

    bool sendFrame(std::unique_lock<std::mutex>& lock, const std::string& frame);
    // Reads what is waiting without blocking; false when the connection ended.
    bool drain(std::unique_lock<std::mutex>& lock);
    // Drains and waits, without holding the lock while waiting, until done() or the deadline.
    template <typename Done> bool waitFor(Clock::time_point deadline, Done done);
    void handle(wire::Frame frame);
    void closeLocked();

    std::mutex m_mutex;
    int m_fd = -1;
    bool m_lost = true;
    uint16_t m_port = DefaultPort;
    std::chrono::milliseconds m_replyTimeout{2000};
    wire::FrameReader m_reader;
    std::string m_text;
    std::vector<uint8_t> m_status;
    std::vector<uint8_t> m_answer; // the record of the latest answered update request
    uint32_t m_nextId = 1;
    uint32_t m_lastStatusId = 0;
    uint32_t m_lastSyncId = 0;
    uint32_t m_controlReplies = 0;
    std::string m_controlReply;
};

} // namespace sixk
