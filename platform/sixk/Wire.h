// The framing of the link between the workstation and the controller (the simulator) on a TCP
// stream: each frame is one type byte, a 32-bit little-endian payload length and the payload.
// sim/sixk/README.md lists the frame types and what each carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sixk::wire {

enum class FrameType : uint8_t {
    Write = 'W',         // to the controller: command text
    Text = 'T',          // from the controller: output text
    UpdateRequest = 'U', // to: a fresh fast-status record, 32-bit request id
    FastStatus = 'F',    // from: 32-bit request id (0 when streamed), then the record
    Sync = 'S',          // both ways: 32-bit id; the answer follows all earlier output
    Property = 'P',      // to: 8-bit property number, 32-bit signed value
    Control = 'C',       // both ways: a simulator control line and its answer
};

// The largest payload a reader accepts; a longer frame means the stream is not ours.
inline constexpr std::size_t MaxPayload = 1 << 20;
inline constexpr std::size_t HeaderSize = 5;

std::string encode(FrameType type, std::string_view payload);
std::string encodeId(FrameType type, uint32_t id, std::string_view rest = {});
uint32_t readId(std::string_view payload); // the leading 32-bit id; 0 when the payload is short
std::string idBytes(uint32_t id);

struct Frame {
    FrameType type;
    std::string payload;
};

// Raised for a frame of unknown type or too long a payload: the peer does not speak the framing.
class FramingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cuts a byte stream into frames; bytes may arrive in any pieces.
class FrameReader {
public:
    void feed(const char* data, std::size_t size) { m_buffer.append(data, size); }
    // The next whole frame, or nothing when it has not arrived in full.
    std::optional<Frame> next();
    std::size_t buffered() const { return m_buffer.size() - m_start; }

private:
    std::string m_buffer;
    std::size_t m_start = 0;
};

} // namespace sixk::wire
