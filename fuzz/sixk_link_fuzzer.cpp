// Feeds arbitrary controller output to the 6K link and the command layer above it. A fake
// controller on loopback answers the link's frames from a plan that the input spells out before
// anything runs: for each exchange, output that is still on its way when the exchange begins (the
// flush must discard it), the reply to the command in pieces, and now and then bytes that break
// the framing; for a fast-status request, records streamed before the answer and the answer
// itself, of any length, after one of an older request or not. The exchanges are commands
// (Send6KCommand: the prompts and the text after "*"), the address query (QueryIpAddress), fresh
// and cached fast-status records read field by field, and the connection check. A refused reply
// (an Exception) is no finding; a crash, a sanitizer report, a hang, a response that is not part
// of the reply, or an address that is not one is.
#include "MotorControlIP/CompumotorUtil.h"
#include "fuzz/FuzzFolder.h"
#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/Net.h"
#include "platform/sixk/Wire.h"
#include "platform/thread/Clock.h"

#include <arpa/inet.h>
#include <atomic>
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

constexpr int MaxExchanges = 12;
constexpr int MaxPieces = 6;
constexpr std::size_t MaxPiece = 600;

struct Exchange {
    enum Kind { Command, Address, FreshStatus, CachedStatus, Connection } kind = Command;
    std::string command;
    std::vector<std::string> stale; // output sent before the flush's answer
    std::vector<std::string> reply; // output answering the command
    std::string garbage;            // raw bytes after the reply (empty: none)
    std::vector<std::string> streamed;
    std::string record;
    bool staleId = false; // the answer follows a record of an older request
};

// The controller's side of the link: accepts one connection at a time and answers each frame
// from the exchange the harness has put in hand.
class FakeController {
public:
    FakeController() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    uint16_t port() const { return m_port; }
    // Where the controller's thread is, for a report of a link that stopped.
    std::string state() const { return m_where.load(); }

    // The exchange the next frames belong to; `answers` counts up once its reply is sent.
    void expect(const Exchange& exchange) {
        const std::lock_guard lock(m_mutex);
        m_exchange = exchange;
        m_staleSent = false;
        m_pending = true;
    }

    // Waits (bounded, in real time) until the exchange in hand has been answered.
    void awaitAnswer() {
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, 500ms, [&] { return !m_pending; });
    }

private:
    void serve() {
        int client = -1;
        sixk::wire::FrameReader reader;
        for (;;) {
            m_where = "polling";
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {client, POLLIN, 0}};
            if (::poll(fds, client >= 0 ? 2 : 1, -1) < 0)
                continue;
            m_where = "handling";
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0) {
                    if (client >= 0)
                        ::close(client);
                    client = accepted;
                    reader = {};
                }
                continue;
            }
            if (client < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            reader.feed(buffer, std::size_t(got));
            try {
                while (auto frame = reader.next())
                    answer(client, *frame);
            } catch (const sixk::wire::FramingError&) {
                std::abort(); // the link wrote something that is not a frame
            }
        }
    }

    void send(int fd, const std::string& bytes) {
        m_where = "sending";
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }

    void sendText(int fd, const std::vector<std::string>& pieces) {
        for (const std::string& piece : pieces)
            send(fd, sixk::wire::encode(sixk::wire::FrameType::Text, piece));
    }

    void answer(int fd, const sixk::wire::Frame& frame) {
        using sixk::wire::FrameType;
        m_where = "waiting for the exchange";
        std::unique_lock lock(m_mutex);
        m_where = "answering";
        const Exchange& exchange = m_exchange;
        switch (frame.type) {
        case FrameType::Sync:
            if (!m_staleSent) {
                sendText(fd, exchange.stale);
                m_staleSent = true;
            }
            send(fd, sixk::wire::encode(FrameType::Sync, frame.payload));
            return;
        case FrameType::Write:
            sendText(fd, exchange.reply);
            send(fd, exchange.garbage);
            break;
        case FrameType::UpdateRequest: {
            for (const std::string& record : exchange.streamed)
                send(fd, sixk::wire::encodeId(FrameType::FastStatus, 0, record));
            const uint32_t id = sixk::wire::readId(frame.payload);
            if (exchange.staleId)
                send(fd, sixk::wire::encodeId(FrameType::FastStatus, id - 1, exchange.record));
            send(fd, sixk::wire::encodeId(FrameType::FastStatus, id, exchange.record));
            break;
        }
        default:
            return; // properties and control lines need no answer
        }
        m_pending = false;
        lock.unlock();
        m_answered.notify_all();
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    Exchange m_exchange;
    bool m_staleSent = false;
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
        if (reply.find(response) == std::string::npos)
            std::abort(); // text the controller never sent in answer to this command
        if (error && reply.find("\r\n? ") == std::string::npos)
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
    const auto net = std::make_shared<sixk::Net>();
    net->setPort(controller->port());
    net->setReplyTimeout(2s); // reached only when the controller thread is starved
    if (const int16_t code = net->Connect("127.0.0.1"); code != sixk::comSrv::Ok) {
        std::fprintf(stderr, "the fake controller does not answer: Connect gave %d (%s)\n",
                     code, controller->state().c_str());
        std::abort();
    }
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
