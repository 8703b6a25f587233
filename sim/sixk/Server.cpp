#include "sim/sixk/Server.h"

#include "platform/sixk/Wire.h"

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

struct Client {
    int fd;
    Channel channel;
    sixk::wire::FrameReader reader;
    std::deque<Pending> queue;
    std::string sending; // bytes taken from the queue, not yet written
    bool streaming = false;
    double interval = 0.2;
    double nextStream = 0;
    bool closing = false;
};

constexpr std::size_t StreamBackLog = 64 * 1024; // above this, streamed records are skipped

} // namespace

struct Server::Impl {
    ServerOptions options;
    Controller controller;
    int listenFd = -1;
    int ptyFd = -1;
    int ptySlaveFd = -1;
    std::string ptyName;
    Channel serialChannel{true};
    std::list<Client> clients;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool stopping = false;
    bool stdinOpen = true;
    std::string stdinLine;
    // Link faults.
    double lateBy = 0;
    int lateCount = 0;
    int shortStatusCount = 0;

    explicit Impl(ServerOptions o) : options(o), controller(o.controller) {}

    double now() const {
        const std::chrono::duration<double> real = std::chrono::steady_clock::now() - start;
        return real.count() * options.timeScale;
    }

    void openListener() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0)
            systemFailure("socket");
        const int one = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(options.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only, always
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            systemFailure("bind 127.0.0.1:" + std::to_string(options.port));
        if (listen(listenFd, 8) != 0)
            systemFailure("listen");
        nonBlocking(listenFd);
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

    uint16_t boundPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    void send(Client& client, std::string bytes, double delay = 0) {
        client.queue.push_back({now() + delay, std::move(bytes)});
    }

    // Only answers to update requests are cut short: a streamed record would take the fault
    // at whatever moment the stream falls due.
    void streamRecord(Client& client, uint32_t id) {
        const auto record = controller.fastStatus(now());
        std::size_t size = record.size();
        if (id != 0 && shortStatusCount > 0) {
            --shortStatusCount;
            size = 100;
        }
        send(client, sixk::wire::encodeId(
                         sixk::wire::FrameType::FastStatus, id,
                         std::string_view(reinterpret_cast<const char*>(record.data()), size)));
    }

    std::string linkControl(const std::string& line, Client* from) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "drop") {
            for (Client& c : clients)
                if (&c != from)
                    c.closing = true;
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
        if (verb == "help") {
            return "stall|fault|runaway|clear AXIS; limits AXIS NEG|none POS|none; inputs WORD; "
                   "axis AXIS; "
                   "history [clear]; refuse COMMAND|clear; time; drop; late MS [COUNT]; "
                   "short-status [COUNT]";
        }
        return controller.control(line, now());
    }

    void handleFrame(Client& client, sixk::wire::Frame frame) {
        using sixk::wire::FrameType;
        switch (frame.type) {
        case FrameType::Write: {
            std::string out = controller.receive(client.channel, frame.payload, now());
            double delay = 0;
            if (lateCount > 0) {
                --lateCount;
                delay = lateBy;
            }
            if (!out.empty())
                send(client, sixk::wire::encode(FrameType::Text, out), delay);
            break;
        }
        case FrameType::UpdateRequest:
            streamRecord(client, sixk::wire::readId(frame.payload));
            break;
        case FrameType::Sync:
            send(client, sixk::wire::encodeId(FrameType::Sync, sixk::wire::readId(frame.payload)));
            break;
        case FrameType::Property: {
            if (frame.payload.size() < 5)
                break;
            const auto property = uint8_t(frame.payload[0]);
            const auto value =
                int32_t(sixk::wire::readId(std::string_view(frame.payload).substr(1)));
            if (property == 3) {
                client.streaming = value != 0;
                client.nextStream = now();
            } else if (property == 12 && value > 0) {
                client.interval = value / 1000.0;
            }
            break;
        }
        case FrameType::Control:
            send(client,
                 sixk::wire::encode(FrameType::Control, linkControl(frame.payload, &client)));
            break;
        default:
            client.closing = true; // frames only a controller sends
        }
    }

    void acceptClients() {
        for (;;) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            clients.push_back(Client{fd, Channel{false}, {}, {}, {}});
        }
    }

    void readClient(Client& client) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                client.reader.feed(buffer, std::size_t(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            client.closing = true;
            return;
        }
        try {
            while (auto frame = client.reader.next())
                handleFrame(client, std::move(*frame));
        } catch (const sixk::wire::FramingError&) {
            client.closing = true;
        }
    }

    void writeClient(Client& client) {
        const double t = now();
        while (client.sending.empty() && !client.queue.empty() && client.queue.front().due <= t) {
            client.sending = std::move(client.queue.front().bytes);
            client.queue.pop_front();
        }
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
            while (client.sending.empty() && !client.queue.empty() &&
                   client.queue.front().due <= t) {
                client.sending = std::move(client.queue.front().bytes);
                client.queue.pop_front();
            }
        }
    }

    void streamDue() {
        const double t = now();
        for (Client& client : clients) {
            if (!client.streaming || client.nextStream > t)
                continue;
            client.nextStream = t + client.interval;
            std::size_t backlog = client.sending.size();
            for (const auto& p : client.queue)
                backlog += p.bytes.size();
            if (backlog < StreamBackLog)
                streamRecord(client, 0);
        }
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
            const std::string answer = linkControl(line, nullptr);
            std::fputs((answer + (answer.empty() || answer.back() != '\n' ? "\n" : "")).c_str(),
                       stdout);
            std::fflush(stdout);
        }
    }

    int waitMs() const {
        const double t = now();
        double next = t + 0.5 * options.timeScale; // at least twice a second of real time
        for (const Client& c : clients) {
            if (c.streaming)
                next = std::min(next, c.nextStream);
            if (c.sending.empty() && !c.queue.empty())
                next = std::min(next, c.queue.front().due);
        }
        next = std::min(next, controller.nextProgramStep(t));
        const double real = (next - t) / options.timeScale * 1000.0;
        return real <= 0 ? 0 : int(std::ceil(real));
    }

    void loop() {
        while (!stopping && !g_signalled) {
            std::vector<pollfd> fds;
            fds.push_back({listenFd, POLLIN, 0});
            if (ptyFd >= 0)
                fds.push_back({ptyFd, POLLIN, 0});
            if (options.controlFromStdin && stdinOpen)
                fds.push_back({STDIN_FILENO, POLLIN, 0});
            const std::size_t firstClient = fds.size();
            for (const Client& c : clients)
                fds.push_back({c.fd, short(POLLIN | (c.sending.empty() ? 0 : POLLOUT)), 0});
            const int ready = ::poll(fds.data(), fds.size(), waitMs());
            if (ready < 0 && errno != EINTR)
                systemFailure("poll");
            controller.advance(now());
            for (std::size_t i = 0; i < firstClient; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                if (fds[i].fd == listenFd)
                    acceptClients();
                else if (fds[i].fd == ptyFd)
                    readSerial();
                else
                    readStdin();
            }
            std::size_t index = firstClient;
            for (Client& c : clients) {
                if (index < fds.size() && fds[index].fd == c.fd &&
                    (fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                    readClient(c);
                ++index;
            }
            streamDue();
            for (Client& c : clients)
                if (!c.closing)
                    writeClient(c);
            clients.remove_if([](Client& c) {
                if (!c.closing)
                    return false;
                ::close(c.fd);
                return true;
            });
        }
    }
};

Server::Server(ServerOptions options) : m_impl(std::make_unique<Impl>(options)) {
    m_impl->openListener();
    if (options.serial)
        m_impl->openPty();
}

Server::~Server() {
    for (Client& c : m_impl->clients)
        ::close(c.fd);
    if (m_impl->listenFd >= 0)
        ::close(m_impl->listenFd);
    if (m_impl->ptySlaveFd >= 0)
        ::close(m_impl->ptySlaveFd);
    if (m_impl->ptyFd >= 0)
        ::close(m_impl->ptyFd);
}

uint16_t Server::port() const {
    return m_impl->boundPort();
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
