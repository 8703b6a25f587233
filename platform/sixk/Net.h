// The stand-in for the 6K controller's communication server (class Net): the controller's own
// Ethernet interface (Protocol.h), as the maker's server uses it. Command text and the
// controller's output travel as plain ASCII on the command port; the fast-status record comes
// from the controller's binary status, asked for on the variable port or streamed on the status
// port, its words turned to the record's byte order; the watchdog port stays open with a packet
// each timer interval, and the controller's echo of it says the link lives. The motion code calls
// it the way the original called the server's dispatch members:
//   Connect (27), Write (26), Read (25), Flush (30), GetFastStatus (17), the fast-status update
//   request (35), the boolean property 3 (fast-status stream on), the 16-bit property 12 (the
//   stream's interval in ms) and the property 32 read by the connection check (true while the
//   link is down).
// One object may be used from several threads at once (each call is atomic); whole command
// exchanges are serialised by the caller's command lock, not here. A thread of the object's own
// sends the watchdog packets while it is connected.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace sixk {

class Net {
public:
    // The controller's command port; the variable port is the one below it, the status and the
    // watchdog ports the two above it (5001 to 5004).
    static constexpr uint16_t DefaultPort = 5002;
    static constexpr std::chrono::milliseconds DefaultWatchdogTimer{1000};
    static constexpr uint32_t DefaultWatchdogTicker = 3;

    Net() = default;
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;
    ~Net();

    // The command port Connect dials (the others follow from it); a setting beside the address.
    void setPort(uint16_t port) { m_port = port; }
    uint16_t port() const { return m_port; }
    // How long each port's connection, Flush and the update request wait for the controller; a
    // record that stopped short is waited for a tenth of it.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }
    // The watchdog packet's timer and ticker for the next Connect: a packet goes each `timer`,
    // and the link counts as lost when `timer` × `ticker` pass without the controller's echo
    // (once it has echoed) or without the network taking what was sent.
    void setWatchdog(std::chrono::milliseconds timer, uint32_t ticker);

    // Connects to a dotted IPv4 address (strictly four numbers 0..255): comSrv::Ok, or the
    // negative code of the failure: InvalidParameter for a malformed address or a command port
    // whose neighbours are no ports, ConnectFailed outside loopback under VELTRO_LOOPBACK_ONLY
    // (never dialled), CommandSocket, FastStatusSocket, AlarmSocket or WatchdogSocket for the
    // port that could not be connected. A connected object closes its old connection first.
    int16_t Connect(const std::string& address);
    // Sends command text: the number of characters (at most 32767), or a negative code.
    int16_t Write(const std::string& text);
    // The controller's output received so far; taken out of the buffer.
    std::string Read();
    // Waits until output is waiting to be read, at most `timeout`; true when some is.
    bool WaitForText(std::chrono::milliseconds timeout);
    // Discards every byte the controller sent so far, including the answers to lines already
    // written that are still on their way: each line's answer ends with a prompt, and Flush waits
    // (at most the reply time-out) until the prompts still due have come, dropping the output up
    // to them. Nothing goes on the wire.
    void Flush();
    // The last fast-status record received: empty before the first one and once the link is
    // lost (a record of a lost link says nothing of where the stage is now).
    std::vector<uint8_t> GetFastStatus();
    // Asks the controller for a fresh record and waits (bounded) until it is here: the record
    // that answered (a streamed one does not stand in for it), shorter when the controller sent
    // less, or empty when none came (the link is lost, or the controller did not answer in time).
    std::vector<uint8_t> RequestFastStatus();
    // Property 3 and property 12.
    void SetFastStatusEnabled(bool enabled);
    void SetFastStatusInterval(int16_t milliseconds);
    // Property 32: true when there is no working connection.
    bool ConnectionLost();

private:
    using Clock = std::chrono::steady_clock;

    // Reads what is waiting on every port without blocking; marks the link lost when a
    // connection ended or the watchdog's echo stopped.
    void drain();
    void drainCommand();
    void drainVariables();
    void drainStatus();
    void drainWatchdog();
    void takeOutput(const char* data, std::size_t size);
    void countLines(const std::string& text);
    bool sendAll(int fd, const std::string& bytes);
    void sendStatusEnable();
    void sendWatchdog();
    // Drains and waits on `fd`, without holding the lock while waiting, until done() or the
    // deadline.
    template <typename Done> bool waitFor(Clock::time_point deadline, int Net::*fd, Done done);
    void closeLocked();
    void startHeartbeat();
    void stopHeartbeat();
    void heartbeat();

    std::mutex m_mutex;
    int m_command = -1;
    int m_variables = -1;
    int m_status = -1;
    int m_watchdog = -1;
    bool m_lost = true;
    uint16_t m_port = DefaultPort;
    std::chrono::milliseconds m_replyTimeout{2000};
    std::chrono::milliseconds m_watchdogTimer = DefaultWatchdogTimer;
    uint32_t m_watchdogTicker = DefaultWatchdogTicker;
    std::string m_watchdogPacket;
    std::string m_watchdogIn;
    bool m_echoSeen = false;
    Clock::time_point m_lastEcho;
    // Command output: text handed out by Read, bytes held back that may begin a prompt, lines
    // written whose prompt has not come, prompts whose output Flush drops.
    std::string m_text;
    std::string m_held;
    std::size_t m_flushedHeld = 0; // of them, the ones that came before a Flush
    uint32_t m_outstanding = 0;
    uint32_t m_skip = 0;
    bool m_afterReturn = false;
    // Status.
    std::vector<uint8_t> m_record;
    std::string m_answer; // bytes of the record that answers the request in hand
    bool m_awaiting = false;
    std::mutex m_requestMutex; // one update request at a time
    bool m_streaming = false;
    uint32_t m_interval = 200;
    // The watchdog's thread, apart from the object: a copy of the object in a child process
    // lets it go untouched (the thread stayed with the parent, and may have been waiting).
    struct Beat {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        pid_t owner = 0; // the process that started the thread
        std::chrono::milliseconds interval{1000};
    };
    std::unique_ptr<Beat> m_beat;
};

} // namespace sixk
