#include "platform/usb/SimFrame.h"

#include <cerrno>
#include <stdexcept>
#include <sys/socket.h>

namespace usb::sim {

namespace {

void putHeader(std::vector<uint8_t>& out, uint8_t endpoint, uint32_t length) {
    out.push_back(endpoint);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(length >> shift));
}

} // namespace

std::vector<uint8_t> encodeFrame(uint8_t endpoint, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(HeaderSize + payload.size());
    putHeader(out, endpoint, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> encodeStall(uint8_t endpoint) {
    std::vector<uint8_t> out;
    putHeader(out, endpoint, StallLength);
    return out;
}

std::vector<uint8_t> encodeResetPipe(uint8_t endpoint) {
    const uint8_t request[] = {ResetPipeRequest, endpoint};
    return encodeFrame(ControlEndpoint, request);
}

std::optional<uint8_t> resetPipeEndpoint(const Frame& frame) {
    if (frame.endpoint != ControlEndpoint || frame.stall || frame.payload.size() != 2 ||
        frame.payload[0] != ResetPipeRequest)
        return std::nullopt;
    return frame.payload[1];
}

void FrameReader::feed(std::span<const uint8_t> bytes) {
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameReader::next() {
    const std::size_t available = m_buffer.size() - m_start;
    if (available < HeaderSize)
        return std::nullopt;
    const uint8_t* header = m_buffer.data() + m_start;
    const uint32_t length = uint32_t(header[1]) << 24 | uint32_t(header[2]) << 16 |
                            uint32_t(header[3]) << 8 | uint32_t(header[4]);
    Frame frame;
    frame.endpoint = header[0];
    if (length == StallLength) {
        frame.stall = true;
        m_start += HeaderSize;
        return frame;
    }
    if (length > MaxPayload)
        throw std::length_error("USB simulator frame too long");
    if (available < HeaderSize + length)
        return std::nullopt;
    frame.payload.assign(header + HeaderSize, header + HeaderSize + length);
    m_start += HeaderSize + length;
    if (m_start > (1u << 16) && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    return frame;
}

std::error_code writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return {errno, std::generic_category()};
        bytes = bytes.subspan(std::size_t(written));
    }
    return {};
}

} // namespace usb::sim
