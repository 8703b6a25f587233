// Feeds arbitrary controller output to the 6K link and the command layer above it. A fake
// controller on the four loopback ports of the controller's Ethernet interface answers the link
// from a plan that the input spells out before anything runs: for each exchange, output that is
// still on its way when the exchange begins (the flush must discard it; the fake then prompts for
// every line of the link's still unanswered, as a controller does in the end), the reply to the
// command in pieces, and now and then raw bytes after it; for a fast-status request, records
// streamed on the status port before the answer and the answer itself on the variable port, of
// any length, now and then after the rest of an older answer. The exchanges are commands
// (Send6KCommand: the prompts and the text after "*"), the address query (QueryIpAddress), fresh
// and cached fast-status records read field by field, and the connection check. A refused reply
// (an Exception) is no finding; a crash, a sanitizer report, a hang, a response that is not part
// of the reply, or an address that is not one is.
#include "MotorControlIP/CompumotorUtil.h"
#include "fuzz/FuzzFolder.h"
#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/Net.h"
#include "platform/sixk/Protocol.h"
#include "platform/thread/Clock.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace eth = sixk::ethernet;

constexpr int MaxExchanges = 12;
constexpr int MaxPieces = 6;
constexpr std::size_t MaxPiece = 600;

struct Exchange {
    enum Kind { Command, Address, FreshStatus, CachedStatus, Connection } kind = Command;
    std::string command;
    std::vector<std::string> stale; // output on its way before the exchange
    std::vector<std::string> reply; // output answering the command
    std::string garbage;            // raw bytes after the reply (empty: none)
    std::vector<std::string> streamed;
    std::string record;
    bool staleId = false; // the rest of an older answer waits on the variable port
};

// The controller's side: its four ports on loopback, one client (the latest connection on each
// port), answering each request from the exchange the harness has put in hand.
class FakeController {
public:
    FakeController() {
        for (int attempt = 0; attempt < 200 && !bindAll(); ++attempt)
            closeListeners();
        if (m_command < 0)
            std::abort();
        m_thread = std::thread([this] { serve(); });
    }

    uint16_t port() const { return uint16_t(m_base + 2); } // the command port
    // Where the controller's thread is, for a report of a link that stopped.
    std::string state() const { return m_where.load(); }

    // The exchange the next requests belong to; `answers` counts up once its reply is sent. The
    // output still on its way is sent now, before the exchange begins.
    void expect(const Exchange& exchange) {
        const std::lock_guard lock(m_mutex);
        m_exchange = exchange;
        m_pending = true;
        sendText(exchange.stale);
        // The lines still due get their prompts in the end, as from a controller.
        while (m_promptsSent < m_linesReceived)
            sendText({std::string(eth::ReadyPrompt)});
        if (exchange.staleId)
            send(m_variablesClient, exchange.record.substr(0, exchange.record.size() / 2));
        if (exchange.kind == Exchange::CachedStatus) {
            for (const std::string& record : exchange.streamed)
                datagram(record);
            datagram(exchange.record);
            m_pending = false;
        }
    }

    // Waits (bounded, in real time) until a new link's command connection is accepted and its
    // watchdog packet has named its status port.
    void awaitClient(uint32_t before) {
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, 2s, [&] { return m_clients != before && m_statusPort != 0; });
    }
    uint32_t clients() {
        const std::lock_guard lock(m_mutex);
        return m_clients;
    }

    // Waits (bounded, in real time) until the exchange in hand has been answered.
    void awaitAnswer() {
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, 500ms, [&] { return !m_pending; });
    }

private:
    static int bound(int type, uint16_t port) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (type == SOCK_STREAM && ::listen(fd, 4) != 0)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }

    bool bindAll() {
        const int probe = bound(SOCK_DGRAM, 0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (probe < 0 || ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        ::close(probe);
        m_base = ntohs(address.sin_port);
        if (m_base > 65000)
            return false;
        m_variables = bound(SOCK_STREAM, uint16_t(m_base + 1));
        m_command = bound(SOCK_STREAM, uint16_t(m_base + 2));
        m_status = bound(SOCK_DGRAM, uint16_t(m_base + 3));
        m_watchdog = bound(SOCK_STREAM, uint16_t(m_base + 4));
        return m_variables >= 0 && m_command >= 0 && m_status >= 0 && m_watchdog >= 0;
    }

    void closeListeners() {
        for (int* fd : {&m_variables, &m_command, &m_status, &m_watchdog}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    static void replace(int& client, int listener) {
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            return;
        if (client >= 0)
            ::close(client);
        client = accepted;
    }

    void serve() {
        std::string watchdogIn, variablesIn;
        for (;;) {
            m_where = "polling";
            pollfd fds[7] = {{m_variables, POLLIN, 0},       {m_command, POLLIN, 0},
                             {m_watchdog, POLLIN, 0},        {m_status, POLLIN, 0},
                             {m_variablesClient, POLLIN, 0}, {m_commandClient, POLLIN, 0},
                             {m_watchdogClient, POLLIN, 0}};
            if (::poll(fds, 7, -1) < 0)
                continue;
            m_where = "waiting for the exchange";
            std::unique_lock lock(m_mutex);
            m_where = "handling";
            if (fds[0].revents & POLLIN) {
                replace(m_variablesClient, m_variables);
                variablesIn.clear();
            }
            if (fds[1].revents & POLLIN) {
                replace(m_commandClient, m_command);
                ++m_clients;
                m_answered.notify_all();
                m_linesReceived = m_promptsSent = 0;
                m_afterReturn = false;
                m_sentTail.clear();
            }
            if (fds[2].revents & POLLIN) {
                replace(m_watchdogClient, m_watchdog);
                watchdogIn.clear();
                m_statusPort = 0;
            }
            if (fds[3].revents & POLLIN) {
                char buffer[64];
                // The enable packet.
                static_cast<void>(::recv(m_status, buffer, sizeof buffer, MSG_DONTWAIT));
            }
            // A client replaced in this round is read in the next.
            auto ready = [&](int index, int fd) {
                return fds[index].fd == fd && (fds[index].revents & (POLLIN | POLLHUP | POLLERR));
            };
            if (ready(4, m_variablesClient) && readFrom(m_variablesClient, variablesIn))
                for (; variablesIn.size() >= eth::VariablePacketSize;
                     variablesIn.erase(0, eth::VariablePacketSize))
                    answerStatus();
            std::string text;
            if (ready(5, m_commandClient) && readFrom(m_commandClient, text) && !text.empty()) {
                countLines(text);
                answerCommand();
            }
            if (ready(6, m_watchdogClient) && readFrom(m_watchdogClient, watchdogIn))
                for (; watchdogIn.size() >= eth::WatchdogPacketSize;
                     watchdogIn.erase(0, eth::WatchdogPacketSize)) {
                    const eth::WatchdogPacket packet = eth::decodeWatchdog(
                        std::span(reinterpret_cast<const uint8_t*>(watchdogIn.data()), 24));
                    m_statusPort = uint16_t(packet.statusPort);
                    m_answered.notify_all();
                    send(m_watchdogClient, watchdogIn.substr(0, eth::WatchdogPacketSize));
                }
        }
    }

    // What waits on a client's connection, without waiting; false once it ended (then closed).
    static bool readFrom(int& fd, std::string& into) {
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (got <= 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        into.append(buffer, std::size_t(got));
        return true;
    }

    // Lines as the controller reads them; prompts as the link counts them.
    void countLines(const std::string& text) {
        for (const char c : text) {
            const bool lineFeedAfterReturn = c == '\n' && m_afterReturn;
            m_afterReturn = c == '\r';
            if ((c == '\r' || c == '\n') && !lineFeedAfterReturn)
                ++m_linesReceived;
        }
        if (!text.empty() && text.back() == ':')
            ++m_linesReceived;
    }

    void send(int fd, const std::string& bytes) {
        m_where = "sending";
        std::size_t sent = 0;
        while (fd >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }

    void sendText(const std::vector<std::string>& pieces) {
        for (const std::string& piece : pieces) {
            send(m_commandClient, piece);
            m_sentTail += piece;
            for (std::size_t at =
                     std::min(m_sentTail.find(eth::ReadyPrompt), m_sentTail.find(eth::ErrorPrompt));
                 at != std::string::npos; at = std::min(m_sentTail.find(eth::ReadyPrompt),
                                                        m_sentTail.find(eth::ErrorPrompt))) {
                ++m_promptsSent;
                m_sentTail.erase(0, at + eth::ReadyPrompt.size());
            }
            if (m_sentTail.size() > 3)
                m_sentTail.erase(0, m_sentTail.size() - 3);
        }
    }

    void datagram(const std::string& record) {
        if (m_statusPort == 0)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_statusPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_status, record.data(), record.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void done() {
        m_pending = false;
        m_answered.notify_all();
    }

    void answerCommand() {
        if (!m_pending ||
            (m_exchange.kind != Exchange::Command && m_exchange.kind != Exchange::Address))
            return;
        sendText(m_exchange.reply);
        send(m_commandClient, m_exchange.garbage);
        m_sentTail += m_exchange.garbage;
        done();
    }

    void answerStatus() {
        if (!m_pending || m_exchange.kind != Exchange::FreshStatus)
            return;
        for (const std::string& record : m_exchange.streamed)
            datagram(record);
        send(m_variablesClient, m_exchange.record);
        done();
    }

    uint16_t m_base = 0;
    int m_variables = -1, m_command = -1, m_status = -1, m_watchdog = -1;
    int m_variablesClient = -1, m_commandClient = -1, m_watchdogClient = -1;
    uint16_t m_statusPort = 0;
    uint32_t m_clients = 0;
    uint32_t m_linesReceived = 0, m_promptsSent = 0;
    bool m_afterReturn = false;
    std::string m_sentTail;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    Exchange m_exchange;
    bool m_pending = false;
    std::atomic<const char*> m_where{"starting"};
    std::thread m_thread; // runs for the life of the process
};

FakeController* controller = nullptr;

// The process clock of the command layer: it stands still, and a wait for the controller's output
// lasts until the controller has answered the exchange in hand, then moves the clock past it, so
// that the reads of an exchange see the same output however the threads are scheduled.
class AnswerClock final : public thread::Clock {
public:
    thread::TimePoint now() const override { return thread::TimePoint(thread::Duration(m_now)); }
    thread::SystemTime systemDeadline(thread::TimePoint) const override {
        return thread::SystemTime::max();
    }
    void sleeping(thread::Duration duration) override {
        controller->awaitAnswer();
        m_now += duration.count();
    }

private:
    std::atomic<int64_t> m_now{1'000'000};
};

std::vector<std::string> pieces(FuzzedDataProvider& in, int most) {
    std::vector<std::string> out(in.ConsumeIntegralInRange<int>(0, most));
    for (std::string& piece : out)
        piece = in.ConsumeRandomLengthString(MaxPiece);
    return out;
}

Exchange planned(FuzzedDataProvider& in) {
    Exchange e;
    e.kind = Exchange::Kind(in.ConsumeIntegralInRange<int>(0, 4));
    if (e.kind == Exchange::Command)
        e.command = in.ConsumeRandomLengthString(40);
    if (e.kind == Exchange::Command || e.kind == Exchange::Address) {
        e.stale = pieces(in, 2);
        e.reply = pieces(in, MaxPieces);
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            e.garbage = in.ConsumeRandomLengthString(12);
    }
    if (e.kind == Exchange::FreshStatus || e.kind == Exchange::CachedStatus) {
        e.streamed = pieces(in, 2);
        e.record = in.ConsumeBool() ? in.ConsumeRandomLengthString(300)
                                    : in.ConsumeBytesAsString(sixk::FastStatusSize);
        e.staleId = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    }
    return e;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts)
        all += part;
    return all;
}

// Where the fields read go, so that the reads are made.
volatile uint32_t recordSink = 0;

void readRecord(const vmc::FastStatusStruct& status) {
    uint32_t mix =
        status.SystemStatus() ^ status.ErrorStatus() ^ status.LimitStatus() ^ status.Inputs();
    for (int axis = 0; axis < int(sixk::FastStatusAxisSlots); ++axis)
        mix ^= uint32_t(status.CommandedPosition(axis)) ^ uint32_t(status.EncodedPosition(axis)) ^
               status.Velocity(axis) ^ uint32_t(vmc::AxisConditionOf(status.AxisStatus(axis)));
    recordSink = mix;
}

void run(const vmc::NetPtr& net, const Exchange& exchange, vmc::FastStatusCache& cache) {
    controller->expect(exchange);
    const std::string reply = joined(exchange.reply);
    switch (exchange.kind) {
    case Exchange::Command: {
        std::string response;
        const bool error = vmc::Send6KCommand(net, "fuzz", exchange.command, response);
        // The raw bytes after a reply that never prompted are, to the link, the rest of it: the
        // controller's output of this exchange is both.
        const std::string sent = reply + exchange.garbage;
        if (sent.find(response) == std::string::npos)
            std::abort(); // text the controller never sent in answer to this command
        if (error && sent.find("\r\n? ") == std::string::npos)
            std::abort(); // an error prompt where there was none
        break;
    }
    case Exchange::Address: {
        const std::string address = vmc::QueryIpAddress(net);
        in_addr parsed{};
        if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
            std::abort();
        break;
    }
    case Exchange::FreshStatus:
        readRecord(vmc::FreshFastStatus(cache, net));
        break;
    case Exchange::CachedStatus:
        cache.valid = false;
        readRecord(vmc::CachedFastStatus(cache, net));
        break;
    case Exchange::Connection:
        static_cast<void>(net->ConnectionLost());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The command lock is a named object of a folder of the fuzzer's own (made private at its
    // first use), so that no other process's exchanges wait for the fuzzer's.
    setenv("VELTRO_IPC_DIR", (fuzz::makeFolder() / "ipc").c_str(), 1);
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
    controller = new FakeController; // lives as long as the process
    thread::setClock(std::make_shared<AnswerClock>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<Exchange> plan;
    while (in.remaining_bytes() > 0 && plan.size() < MaxExchanges)
        plan.push_back(planned(in));
    const uint32_t before = controller->clients();
    const auto net = std::make_shared<sixk::Net>();
    net->setPort(controller->port());
    // Reached when an answer is shorter than a record (a tenth of it) and when the plan's record
    // is empty. It must also outlast the controller thread's longest starvation on a machine
    // running a fuzzer per core: a reply sent after it would be read as the next exchange's.
    net->setReplyTimeout(300ms);
    if (const int16_t code = net->Connect("127.0.0.1"); code != sixk::comSrv::Ok) {
        std::fprintf(stderr, "the fake controller does not answer: Connect gave %d (%s)\n", code,
                     controller->state().c_str());
        std::abort();
    }
    controller->awaitClient(before);
    vmc::FastStatusCache cache;
    for (const Exchange& exchange : plan) {
        try {
            run(net, exchange, cache);
        } catch (const Exception&) {
            // refused: the command layer reported the reply it could not use
        }
    }
    return 0;
}
