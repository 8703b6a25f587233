#include "platform/sixk/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sixk {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void configure(int fd, const std::string& device) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        fail(device);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag &= ~tcflag_t(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        fail(device);
    // DTR and RTS off; a pseudo-terminal has no modem lines, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);
}

} // namespace

void SerialPort::open() {
    if (isOpen())
        return;
    const int fd = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail(m_device);
    try {
        configure(fd, m_device);
    } catch (...) {
        ::close(fd);
        throw;
    }
    m_fd = fd;
}

void SerialPort::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SerialPort::write(std::string_view bytes) {
    if (!isOpen()) {
        errno = EBADF;
        fail(m_device);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n < 0)
            fail(m_device);
        done += std::size_t(n);
    }
}

std::string SerialPort::read(std::chrono::milliseconds timeout) {
    std::string bytes;
    if (!isOpen())
        return bytes;
    int wait = int(timeout.count());
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
            return bytes;
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, std::size_t(n));
        wait = 10; // the read interval time-out
    }
}

bool PacketReader::next(std::string& packet) {
    const auto end = m_buffer.find(m_stop);
    if (m_stop.empty() || end == std::string::npos)
        return false;
    packet = m_buffer.substr(0, end);
    m_buffer.erase(0, end + m_stop.size());
    return true;
}

} // namespace sixk
