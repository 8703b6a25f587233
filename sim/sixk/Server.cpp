#include "sim/sixk/Server.h"

#include "platform/sixk/Protocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace sim6k {

namespace {

namespace eth = sixk::ethernet;
using RealClock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_signalled = 0;
void onSignal(int) {
    g_signalled = 1;
}

[[noreturn]] void systemFailure(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void nonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Output of one connection, in order; an entry is sent once it is due and all before it went.
struct Pending {
    double due;
    std::string bytes;
};

enum class Kind { Command, Variables, Watchdog, Control };

struct Client {
    Client(int f, Kind k, sockaddr_in p) : fd(f), kind(k), peer(p) {}

    int fd;
    Kind kind;
    sockaddr_in peer;
    Channel channel{false};
    std::string in;
    std::deque<Pending> queue;
    std::string sending; // bytes taken from the queue, not yet written
    bool closing = false;
    // A watchdog connection once its first packet came: what it guards and until when.
    bool guarding = false;
    uint32_t timerMs = 0;
    uint32_t ticker = 0;
    uint32_t guardedAddress = 0;
    uint16_t guardedCommandPort = 0;
    uint16_t guardedStatusPort = 0;
    RealClock::time_point lastPacket;
};

// A client's status stream on the status port.
struct Stream {
    sockaddr_in to;
    uint32_t intervalMs;
    double next;
};

bool samePeer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The control port's answer: the answer's lines (split at each '\n', so that a last empty one
// keeps a final line end), each that begins with "." with one more, then a line holding only ".".
std::string dotted(const std::string& answer) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = answer.find('\n', from);
        const std::string line =
            answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!line.empty() && line[0] == '.')
            out.push_back('.');
        out += line;
        out.push_back('\n');
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return out + ".\n";
}

} // namespace

struct Server::Impl {
    ServerOptions options;
    Controller controller;
    uint16_t base = 0;
    int controlFd = -1;
    int variablesFd = -1;
    int commandFd = -1;
    int statusFd = -1;
    int watchdogFd = -1;
    int ptyFd = -1;
    int ptySlaveFd = -1;
    std::string ptyName;
    Channel serialChannel{true};
    std::list<Client> clients;
    std::vector<Stream> streams;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool stopping = false;
    bool stdinOpen = true;
    std::string stdinLine;
    // Link faults.
    double lateBy = 0;
    int lateCount = 0;
    int shortStatusCount = 0;
    bool silent = false;

    explicit Impl(ServerOptions o) : options(o), controller(o.controller) {}

    double now() const {
        const std::chrono::duration<double> real = std::chrono::steady_clock::now() - start;
        return real.count() * options.timeScale;
    }

    // A socket bound to 127.0.0.1:port, -1 when the port is taken.
    static int bound(int type, uint16_t port) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            systemFailure("socket");
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only, always
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        if (type == SOCK_STREAM && listen(fd, 16) != 0)
            systemFailure("listen");
        nonBlocking(fd);
        return fd;
    }

    static uint16_t portOf(int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    void closeListeners() {
        for (int* fd : {&controlFd, &variablesFd, &commandFd, &statusFd, &watchdogFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    // The control port at `at` (0: any) and the controller's four ports above it.
    bool bindSet(uint16_t at) {
        controlFd = bound(SOCK_STREAM, at);
        if (controlFd < 0)
            return false;
        const uint16_t b = portOf(controlFd);
        if (b > 65535 - 4) {
            closeListeners();
            return false;
        }
        variablesFd = bound(SOCK_STREAM, uint16_t(b + 1));
        commandFd = variablesFd < 0 ? -1 : bound(SOCK_STREAM, uint16_t(b + 2));
        statusFd = commandFd < 0 ? -1 : bound(SOCK_DGRAM, uint16_t(b + 3));
        watchdogFd = statusFd < 0 ? -1 : bound(SOCK_STREAM, uint16_t(b + 4));
        if (watchdogFd < 0) {
            closeListeners();
            return false;
        }
        base = b;
        return true;
    }

    void openListeners() {
        if (options.basePort != 0) {
            if (options.basePort > 65535 - 4 || !bindSet(options.basePort))
                systemFailure("bind 127.0.0.1:" + std::to_string(options.basePort) + " to " +
                              std::to_string(options.basePort + 4));
            return;
        }
        for (int attempt = 0; attempt < 200; ++attempt)
            if (bindSet(0))
                return;
        systemFailure("no five free loopback ports in a row");
    }

    void openPty() {
        ptyFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptyFd < 0 || grantpt(ptyFd) != 0 || unlockpt(ptyFd) != 0)
            systemFailure("pseudo-terminal");
        ptyName = ptsname(ptyFd);
        // Holding the terminal side open keeps the master readable between the clients' opens;
        // raw mode keeps the terminal's own line discipline out of the dialogue.
        ptySlaveFd = ::open(ptyName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptySlaveFd < 0)
            systemFailure(ptyName);
        termios t{};
        tcgetattr(ptySlaveFd, &t);
        cfmakeraw(&t);
        tcsetattr(ptySlaveFd, TCSANOW, &t);
        nonBlocking(ptyFd);
    }

    void send(Client& client, std::string bytes, double delay = 0) {
        client.queue.push_back({now() + delay, std::move(bytes)});
    }

    bool commandClientOpen() const {
        return std::any_of(clients.begin(), clients.end(),
                           [](const Client& c) { return c.kind == Kind::Command && !c.closing; });
    }

    std::string statusRecord(bool answer) {
        const auto record = controller.fastStatus(now());
        std::size_t size = record.size();
        // Only answers to a request are cut short: a streamed record would take the fault at
        // whatever moment the stream falls due.
        if (answer && shortStatusCount > 0) {
            --shortStatusCount;
            size = 100;
        }
        const std::vector<uint8_t> wire = eth::swapWords(std::span(record.data(), size));
        return std::string(wire.begin(), wire.end());
    }

    void dropConnections() {
        for (Client& c : clients)
            if (c.kind != Kind::Control)
                c.closing = true;
        streams.clear();
    }

    std::string linkControl(const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "drop") {
            dropConnections();
            return "ok";
        }
        if (verb == "silence") {
            std::string state;
            in >> state;
            if (state != "" && state != "on" && state != "off")
                return "error: silence [on|off]";
            silent = state != "off";
            return "ok";
        }
        if (verb == "late") {
            double ms = 0;
            int count = 1;
            if (!(in >> ms) || ms < 0)
                return "error: late MS [COUNT]";
            in >> count;
            lateBy = ms / 1000.0;
            lateCount = count;
            return "ok";
        }
        if (verb == "short-status") {
            int count = 1;
            in >> count;
            shortStatusCount = count;
            return "ok";
        }
        if (verb == "connections") {
            int command = 0, variables = 0, watchdog = 0;
            for (const Client& c : clients) {
                if (c.closing)
                    continue;
                command += c.kind == Kind::Command;
                variables += c.kind == Kind::Variables;
                watchdog += c.kind == Kind::Watchdog;
            }
            return "command " + std::to_string(command) + " variable " + std::to_string(variables) +
                   " watchdog " + std::to_string(watchdog) + " streams " +
                   std::to_string(streams.size());
        }
        if (verb == "help") {
            return "stall|fault|runaway|clear AXIS; limits AXIS NEG|none POS|none; inputs WORD; "
                   "axis AXIS; history [clear]; refuse COMMAND|clear; conflicts; time; drop; "
                   "silence [on|off]; late MS [COUNT]; short-status [COUNT]; connections";
        }
        return controller.control(line, now());
    }

    // Command text as it arrived: each line's output goes back on the connection, later by the
    // `late` fault's delay.
    void readCommand(Client& client) {
        const std::string bytes = std::move(client.in);
        client.in.clear();
        std::size_t from = 0;
        while (from < bytes.size()) {
            std::size_t end = bytes.find_first_of("\r\n", from);
            end = end == std::string::npos ? bytes.size() : end + 1;
            const std::string out = controller.receive(
                client.channel, std::string_view(bytes).substr(from, end - from), now());
            from = end;
            if (out.empty())
                continue;
            double delay = 0;
            if (lateCount > 0) {
                --lateCount;
                delay = lateBy;
            }
            send(client, out, delay);
        }
    }

    void readVariables(Client& client) {
        while (client.in.size() >= eth::VariablePacketSize) {
            const auto* packet = reinterpret_cast<const uint8_t*>(client.in.data());
            if (eth::requestsStatus(std::span(packet, eth::VariablePacketSize)))
                send(client, statusRecord(true));
            // The variables a packet sets are not kept: the motion programs set none.
            client.in.erase(0, eth::VariablePacketSize);
        }
    }

    void readWatchdog(Client& client) {
        while (client.in.size() >= eth::WatchdogPacketSize) {
            const std::string packet = client.in.substr(0, eth::WatchdogPacketSize);
            client.in.erase(0, eth::WatchdogPacketSize);
            const eth::WatchdogPacket p = eth::decodeWatchdog(
                std::span(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
            if (p.id != eth::WatchdogRequestId)
                continue;
            client.guarding = p.timerMs != 0;
            client.timerMs = p.timerMs;
            client.ticker = std::max<uint32_t>(p.ticker, 1);
            client.guardedAddress = p.address;
            client.guardedCommandPort = uint16_t(p.commandPort);
            client.guardedStatusPort = uint16_t(p.statusPort);
            client.lastPacket = RealClock::now();
            send(client, packet); // the echo that tells the client the controller lives
        }
    }

    void readControl(Client& client) {
        for (auto end = client.in.find('\n'); end != std::string::npos;
             end = client.in.find('\n')) {
            std::string line = client.in.substr(0, end);
            client.in.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            send(client, dotted(linkControl(line)));
        }
    }

    void readStatusPort() {
        for (;;) {
            uint8_t buffer[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(statusFd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0)
                return;
            // The status port serves clients whose command port is connected.
            if (std::size_t(n) != eth::StatusEnableSize || !commandClientOpen())
                continue;
            const uint32_t interval = eth::getWord(buffer);
            auto it = std::find_if(streams.begin(), streams.end(),
                                   [&](const Stream& s) { return samePeer(s.to, from); });
            if (interval == 0) {
                if (it != streams.end())
                    streams.erase(it);
            } else if (it == streams.end()) {
                streams.push_back({from, interval, now()}); // a record at once
            } else if (it->intervalMs != interval) {
                it->intervalMs = interval;
                it->next = now();
            }
        }
    }

    void acceptOn(int listener, Kind kind) {
        for (;;) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                   SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            clients.emplace_back(fd, kind, peer);
        }
    }

    void readClient(Client& client) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                client.in.append(buffer, std::size_t(n));
                if (client.in.size() > (1 << 20)) {
                    client.closing = true; // not a client of this protocol
                    return;
                }
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            client.closing = true;
            return;
        }
        switch (client.kind) {
        case Kind::Command:
            readCommand(client);
            break;
        case Kind::Variables:
            readVariables(client);
            break;
        case Kind::Watchdog:
            readWatchdog(client);
            break;
        case Kind::Control:
            readControl(client);
            break;
        }
    }

    void writeClient(Client& client) {
        const double t = now();
        auto next = [&] {
            while (client.sending.empty() && !client.queue.empty() &&
                   client.queue.front().due <= t) {
                client.sending = std::move(client.queue.front().bytes);
                client.queue.pop_front();
            }
        };
        next();
        while (!client.sending.empty()) {
            const ssize_t n =
                ::send(client.fd, client.sending.data(), client.sending.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n <= 0) {
                client.closing = true;
                return;
            }
            client.sending.erase(0, std::size_t(n));
            next();
        }
    }

    void streamDue() {
        const double t = now();
        for (Stream& s : streams) {
            if (s.next > t)
                continue;
            s.next = t + s.intervalMs / 1000.0;
            const std::string record = statusRecord(false);
            // A datagram the socket cannot take now is lost, as on a network.
            ::sendto(statusFd, record.data(), record.size(), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&s.to), sizeof s.to);
        }
    }

    // The watchdog closes what a client stopped guarding: its command connection and its stream.
    void watchdogsDue() {
        const auto t = RealClock::now();
        for (Client& w : clients) {
            if (w.kind != Kind::Watchdog || !w.guarding || w.closing ||
                t - w.lastPacket <= std::chrono::milliseconds(uint64_t(w.timerMs) * w.ticker))
                continue;
            w.closing = true;
            for (Client& c : clients)
                if (c.kind == Kind::Command && ntohl(c.peer.sin_addr.s_addr) == w.guardedAddress &&
                    ntohs(c.peer.sin_port) == w.guardedCommandPort)
                    c.closing = true;
            std::erase_if(streams, [&](const Stream& s) {
                return ntohl(s.to.sin_addr.s_addr) == w.guardedAddress &&
                       ntohs(s.to.sin_port) == w.guardedStatusPort;
            });
        }
    }

    // Streams end with their client's command connection (the watchdog packet names the pair),
    // and all of them once no command connection is left.
    void removeClosed() {
        for (const Client& c : clients) {
            if (!c.closing || c.kind != Kind::Command)
                continue;
            for (const Client& w : clients)
                if (w.kind == Kind::Watchdog && w.guarding &&
                    ntohl(c.peer.sin_addr.s_addr) == w.guardedAddress &&
                    ntohs(c.peer.sin_port) == w.guardedCommandPort)
                    std::erase_if(streams, [&](const Stream& s) {
                        return ntohl(s.to.sin_addr.s_addr) == w.guardedAddress &&
                               ntohs(s.to.sin_port) == w.guardedStatusPort;
                    });
        }
        clients.remove_if([](Client& c) {
            if (!c.closing)
                return false;
            ::close(c.fd);
            return true;
        });
        if (!commandClientOpen())
            streams.clear();
    }

    void readSerial() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(ptyFd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            const std::string out =
                controller.receive(serialChannel, std::string_view(buffer, std::size_t(n)), now());
            std::size_t done = 0;
            while (done < out.size()) {
                const ssize_t w = ::write(ptyFd, out.data() + done, out.size() - done);
                if (w <= 0)
                    break; // the terminal's buffer is full: the rest is lost, as on a real line
                done += std::size_t(w);
            }
        }
    }

    void readStdin() {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinOpen = false;
            return;
        }
        stdinLine.append(buffer, std::size_t(n));
        for (auto end = stdinLine.find('\n'); end != std::string::npos;
             end = stdinLine.find('\n')) {
            const std::string line = stdinLine.substr(0, end);
            stdinLine.erase(0, end + 1);
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            const std::string answer = linkControl(line);
            std::fputs((answer + (answer.empty() || answer.back() != '\n' ? "\n" : "")).c_str(),
                       stdout);
            std::fflush(stdout);
        }
    }

    int waitMs() const {
        const double t = now();
        double next = t + 0.5 * options.timeScale; // at least twice a second of real time
        for (const Client& c : clients)
            if (c.sending.empty() && !c.queue.empty() && (!silent || c.kind == Kind::Control))
                next = std::min(next, c.queue.front().due);
        if (!silent)
            for (const Stream& s : streams)
                next = std::min(next, s.next);
        next = std::min(next, controller.nextProgramStep(t));
        double real = (next - t) / options.timeScale * 1000.0;
        if (!silent)
            for (const Client& w : clients)
                if (w.kind == Kind::Watchdog && w.guarding) {
                    const auto expiry =
                        w.lastPacket + std::chrono::milliseconds(uint64_t(w.timerMs) * w.ticker);
                    const double left =
                        std::chrono::duration<double, std::milli>(expiry - RealClock::now())
                            .count();
                    real = std::min(real, left + 1);
                }
        return real <= 0 ? 0 : int(std::ceil(real));
    }

    void loop() {
        while (!stopping && !g_signalled) {
            std::vector<pollfd> fds;
            const std::pair<int, Kind> listeners[] = {{controlFd, Kind::Control},
                                                      {variablesFd, Kind::Variables},
                                                      {commandFd, Kind::Command},
                                                      {watchdogFd, Kind::Watchdog}};
            for (const auto& [fd, kind] : listeners)
                fds.push_back({fd, POLLIN, 0});
            // A silent controller takes nothing in and sends nothing out; the control port
            // still answers.
            fds.push_back({silent ? -1 : statusFd, POLLIN, 0});
            fds.push_back({ptyFd, POLLIN, 0});
            fds.push_back({options.controlFromStdin && stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
            const std::size_t firstClient = fds.size();
            for (const Client& c : clients) {
                const bool live = !silent || c.kind == Kind::Control;
                fds.push_back(
                    {live ? c.fd : -1, short(POLLIN | (c.sending.empty() ? 0 : POLLOUT)), 0});
            }
            const int ready = ::poll(fds.data(), fds.size(), waitMs());
            if (ready < 0 && errno != EINTR)
                systemFailure("poll");
            controller.advance(now());
            for (std::size_t i = 0; i < 4; ++i)
                if (fds[i].revents & POLLIN)
                    acceptOn(listeners[i].first, listeners[i].second);
            if (fds[4].revents & POLLIN)
                readStatusPort();
            if (fds[5].revents & (POLLIN | POLLHUP))
                readSerial();
            if (fds[6].revents & (POLLIN | POLLHUP))
                readStdin();
            std::size_t index = firstClient;
            for (Client& c : clients) {
                if (index < fds.size() && fds[index].fd == c.fd &&
                    (fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                    readClient(c);
                ++index;
            }
            if (!silent) {
                streamDue();
                watchdogsDue();
            }
            for (Client& c : clients)
                if (!c.closing && (!silent || c.kind == Kind::Control))
                    writeClient(c);
            removeClosed();
        }
    }
};

Server::Server(ServerOptions options) : m_impl(std::make_unique<Impl>(options)) {
    m_impl->openListeners();
    if (options.serial)
        m_impl->openPty();
}

Server::~Server() {
    for (Client& c : m_impl->clients)
        ::close(c.fd);
    m_impl->closeListeners();
    if (m_impl->ptySlaveFd >= 0)
        ::close(m_impl->ptySlaveFd);
    if (m_impl->ptyFd >= 0)
        ::close(m_impl->ptyFd);
}

uint16_t Server::basePort() const {
    return m_impl->base;
}

uint16_t Server::commandPort() const {
    return uint16_t(m_impl->base + 2);
}

std::string Server::serialDevice() const {
    return m_impl->ptyName;
}

void Server::run() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    m_impl->loop();
}

void Server::stop() {
    m_impl->stopping = true;
}

} // namespace sim6k
