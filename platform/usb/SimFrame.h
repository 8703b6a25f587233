// The framing of USB transfers over the simulator's Unix stream socket, shared by the host's
// simulator backend and the simulator. Each frame is one transfer:
//
//   byte 0      endpoint address (0x01 host to device; 0x81, 0x82 device to host; 0x00 control)
//   bytes 1-4   payload length, unsigned 32-bit, big-endian; 0xFFFFFFFF marks a stall
//   bytes 5...  payload (none for a stall)
//
// Device to host, a frame is what one IN transfer returns (a stall frame fails that transfer
// with EPIPE). Control frames carry a request byte and its argument: the host's reset of a pipe
// (ResetPipeRequest, endpoint) asks the device to drop what it queued or scheduled for that
// endpoint; the device answers with the same frame once it has, so the host drops every frame
// of the endpoint that arrives before that answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace usb::sim {

inline constexpr uint8_t ControlEndpoint = 0x00;
inline constexpr uint8_t ResetPipeRequest = 0x01;
inline constexpr uint32_t StallLength = 0xFFFFFFFFu;
inline constexpr std::size_t HeaderSize = 5;
// The largest payload either side accepts; a longer frame is a protocol error.
inline constexpr uint32_t MaxPayload = 1u << 20;

struct Frame {
    uint8_t endpoint = 0;
    bool stall = false;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> encodeFrame(uint8_t endpoint, std::span<const uint8_t> payload);
std::vector<uint8_t> encodeStall(uint8_t endpoint);
std::vector<uint8_t> encodeResetPipe(uint8_t endpoint);
// The endpoint a control frame resets; none when it is not a reset request.
std::optional<uint8_t> resetPipeEndpoint(const Frame& frame);

// Splits a byte stream into frames.
class FrameReader {
public:
    void feed(std::span<const uint8_t> bytes);
    // The next whole frame; none until enough bytes have arrived. Throws std::length_error for a
    // frame longer than MaxPayload (the stream cannot be trusted after it).
    std::optional<Frame> next();

private:
    std::vector<uint8_t> m_buffer;
    std::size_t m_start = 0;
};

// Writes all bytes to a socket (no SIGPIPE); the error of the first failed write.
std::error_code writeAll(int fd, std::span<const uint8_t> bytes);

} // namespace usb::sim
