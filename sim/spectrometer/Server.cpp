#include "sim/spectrometer/Server.h"

#include "platform/usb/Device.h"
#include "platform/usb/SimFrame.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace simspec {

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
    usb::sim::FrameReader reader;
    Clock::time_point busyUntil{};
};

struct Pending {
    int fd;
    Emission emission;
};

class Server {
public:
    Server(Electronics& electronics, const ServerOptions& options)
        : m_electronics(electronics), m_options(options) {}
    ~Server() { unplug(); }

    int run();

private:
    bool plug();
    void unplug();
    void accept();
    void receive(int fd);
    void command(int fd, const usb::sim::Frame& frame);
    void resetPipe(int fd, uint8_t endpoint);
    void sendDue();
    void drop(int fd);
    bool userCommand(const std::string& line);
    // How long poll may wait: until the next emission is due (none: without limit).
    std::optional<timespec> pollTimeout() const;

    Electronics& m_electronics;
    const ServerOptions& m_options;
    int m_listener = -1;
    ino_t m_socketInode = 0;
    std::map<int, Connection> m_connections;
    std::multimap<std::pair<Clock::time_point, uint64_t>, Pending> m_schedule;
    uint64_t m_sequence = 0;
    std::string m_input;
    bool m_quit = false;
};

// Whether a socket answers at the path.
bool someoneListens(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

bool Server::plug() {
    const std::string path = m_options.socketPath.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::cerr << "veltro-sim-spectrometer: socket path too long: " << path << "\n";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            std::cerr << "veltro-sim-spectrometer: " << path << " exists and is not a socket\n";
            return false;
        }
        if (someoneListens(path)) {
            std::cerr << "veltro-sim-spectrometer: another simulator listens on " << path << "\n";
            return false;
        }
        ::unlink(path.c_str()); // left behind by a simulator that ended without cleaning up
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const mode_t previous = ::umask(0177); // the socket file is the user's alone
    const bool bound =
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(m_listener, 8) != 0) {
        std::cerr << "veltro-sim-spectrometer: cannot listen on " << path << ": "
                  << std::strerror(errno) << "\n";
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    ::lstat(path.c_str(), &info);
    m_socketInode = info.st_ino;
    return true;
}

void Server::unplug() {
    while (!m_connections.empty())
        drop(m_connections.begin()->first);
    if (m_listener < 0)
        return;
    ::close(m_listener);
    m_listener = -1;
    struct stat info {};
    if (::lstat(m_options.socketPath.c_str(), &info) == 0 && info.st_ino == m_socketInode)
        ::unlink(m_options.socketPath.c_str());
}

void Server::accept() {
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    const timeval sendLimit{2, 0}; // a client that stops reading is dropped, not waited for
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    m_connections[fd] = Connection{};
}

void Server::drop(int fd) {
    for (auto it = m_schedule.begin(); it != m_schedule.end();)
        it = it->second.fd == fd ? m_schedule.erase(it) : std::next(it);
    m_connections.erase(fd);
    ::close(fd);
}

void Server::receive(int fd) {
    uint8_t buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
        if (got == 0 || errno != EINTR)
            drop(fd);
        return;
    }
    Connection& connection = m_connections.at(fd);
    connection.reader.feed({buffer, std::size_t(got)});
    try {
        while (auto frame = connection.reader.next()) {
            command(fd, *frame);
            if (!m_connections.count(fd))
                return; // unplugged by the command
        }
    } catch (const std::length_error&) {
        drop(fd);
    }
}

void Server::command(int fd, const usb::sim::Frame& frame) {
    if (const auto endpoint = usb::sim::resetPipeEndpoint(frame)) {
        resetPipe(fd, *endpoint);
        return;
    }
    if (frame.endpoint != usb::CommandPipe || frame.stall)
        return;
    const uint64_t readsBefore = m_electronics.reads();
    const Reply reply = m_electronics.handle(frame.payload);
    if (m_options.verbose)
        std::cerr << "command " << (frame.payload.size() >= 2 ? int(frame.payload[1]) : -1)
                  << (m_electronics.reads() != readsBefore
                          ? ", read " + std::to_string(m_electronics.reads())
                          : std::string())
                  << "\n";
    if (reply.unplug) {
        std::cout << "unplugged" << std::endl;
        unplug();
        return;
    }
    Connection& connection = m_connections.at(fd);
    const Clock::time_point start = std::max(Clock::now(), connection.busyUntil);
    for (const Emission& emission : reply.emissions) {
        const auto due =
            start +
            std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double, std::milli>(emission.delay / m_options.timeScale));
        connection.busyUntil = std::max(connection.busyUntil, due);
        m_schedule.emplace(std::pair(due, m_sequence++), Pending{fd, emission});
    }
}

void Server::resetPipe(int fd, uint8_t endpoint) {
    Connection& connection = m_connections.at(fd);
    connection.busyUntil = Clock::now();
    for (auto it = m_schedule.begin(); it != m_schedule.end();) {
        if (it->second.fd == fd && it->second.emission.endpoint == endpoint) {
            it = m_schedule.erase(it);
        } else {
            if (it->second.fd == fd)
                connection.busyUntil = std::max(connection.busyUntil, it->first.first);
            ++it;
        }
    }
    if (usb::sim::writeAll(fd, usb::sim::encodeResetPipe(endpoint)))
        drop(fd);
}

void Server::sendDue() {
    const Clock::time_point now = Clock::now();
    while (!m_schedule.empty() && m_schedule.begin()->first.first <= now) {
        const Pending pending = std::move(m_schedule.begin()->second);
        m_schedule.erase(m_schedule.begin());
        const Emission& e = pending.emission;
        const auto frame = e.stall ? usb::sim::encodeStall(e.endpoint)
                                   : usb::sim::encodeFrame(e.endpoint, e.payload);
        if (usb::sim::writeAll(pending.fd, frame))
            drop(pending.fd);
    }
}

std::optional<timespec> Server::pollTimeout() const {
    if (m_schedule.empty())
        return std::nullopt;
    const auto wait =
        std::max(Clock::duration::zero(), m_schedule.begin()->first.first - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

bool Server::userCommand(const std::string& line) {
    std::istringstream words(line);
    std::string word, argument;
    words >> word >> argument;
    if (word.empty())
        return true;
    if (word == "quit") {
        m_quit = true;
    } else if (word == "unplug") {
        unplug();
        std::cout << "unplugged" << std::endl;
    } else if (word == "plug") {
        if (m_listener < 0 && plug())
            std::cout << "listening on sim:" << m_options.socketPath.string() << std::endl;
    } else if (word == "reads") {
        std::cout << "reads " << m_electronics.reads() << std::endl;
    } else if (word == "clear") {
        m_electronics.clearFaults();
        std::cout << "faults cleared" << std::endl;
    } else if (word == "fault" && parseFault(argument)) {
        m_electronics.addFault(*parseFault(argument));
        std::cout << "fault " << argument << std::endl;
    } else {
        std::cout << "commands: fault KIND[@READ], clear, reads, unplug, plug, quit" << std::endl;
        return false;
    }
    return true;
}

int Server::run() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
    if (!plug())
        return 1;
    std::cout << "veltro-sim-spectrometer listening on sim:" << m_options.socketPath.string()
              << std::endl;
    bool input = m_options.readCommands;
    while (!m_quit) {
        std::vector<pollfd> fds{
            {signalFd, POLLIN, 0}, {input ? 0 : -1, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const auto& [fd, connection] : m_connections)
            fds.push_back({fd, POLLIN, 0});
        const auto timeout = pollTimeout();
        if (::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr) < 0 &&
            errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fds[1].revents) {
            char buffer[512];
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) {
                input = false; // no more commands; run on
            } else {
                m_input.append(buffer, std::size_t(got));
                for (std::size_t end; (end = m_input.find('\n')) != std::string::npos;) {
                    userCommand(m_input.substr(0, end));
                    m_input.erase(0, end + 1);
                }
            }
        }
        if (m_listener >= 0 && fds[2].revents)
            accept();
        for (std::size_t i = 3; i < fds.size(); ++i)
            if (fds[i].revents && m_connections.count(fds[i].fd))
                receive(fds[i].fd);
        sendDue();
    }
    unplug();
    ::close(signalFd);
    std::cout << "veltro-sim-spectrometer stopped" << std::endl;
    return 0;
}

} // namespace

int runServer(Electronics& electronics, const ServerOptions& options) {
    Server server(electronics, options);
    return server.run();
}

} // namespace simspec
