// The serial link to the controller's RS232 port over termios: 9600 baud, 8 data bits, no parity,
// 1 stop bit, no flow control (DTR and RTS held off where the device has them, no XON/XOFF, no
// CTS/DSR handshake), raw bytes. The device is a path: a serial port (/dev/ttyS0) or the
// pseudo-terminal of the simulator.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace sixk {

class SerialPort {
public:
    SerialPort() = default;
    explicit SerialPort(std::string device) : m_device(std::move(device)) {}
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort() { close(); }

    const std::string& device() const { return m_device; }
    // Takes effect at the next open.
    void setDevice(std::string device) { m_device = std::move(device); }

    // Opens and configures the device; std::system_error with the system's text on failure.
    void open();
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Writes all bytes; std::system_error on failure (also when not open).
    void write(std::string_view bytes);
    // The bytes that arrive within `timeout`: returns as soon as some are there, after a further
    // read interval of 10 ms without new bytes; "" when none came.
    std::string read(std::chrono::milliseconds timeout);

private:
    std::string m_device;
    int m_fd = -1;
};

// Cuts the bytes of a serial link into packets at a stop string (the controller's
// end-of-transmission characters); the text before each stop string is one packet.
class PacketReader {
public:
    void setStopString(std::string stop) { m_stop = std::move(stop); }
    void feed(std::string_view bytes) { m_buffer += bytes; }
    // The next whole packet, without its stop string; false when none is complete.
    bool next(std::string& packet);
    void clear() { m_buffer.clear(); }

private:
    std::string m_stop = "\r\n\x1a";
    std::string m_buffer;
};

} // namespace sixk
