#include "platform/sixk/Wire.h"

namespace sixk::wire {

namespace {

bool knownType(uint8_t type) {
    switch (FrameType(type)) {
    case FrameType::Write:
    case FrameType::Text:
    case FrameType::UpdateRequest:
    case FrameType::FastStatus:
    case FrameType::Sync:
    case FrameType::Property:
    case FrameType::Control:
        return true;
    }
    return false;
}

} // namespace

std::string idBytes(uint32_t id) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(uint8_t(id >> (8 * i)));
    return bytes;
}

std::string encode(FrameType type, std::string_view payload) {
    std::string frame;
    frame.reserve(HeaderSize + payload.size());
    frame.push_back(char(type));
    frame += idBytes(uint32_t(payload.size()));
    frame += payload;
    return frame;
}

std::string encodeId(FrameType type, uint32_t id, std::string_view rest) {
    std::string payload = idBytes(id);
    payload += rest;
    return encode(type, payload);
}

uint32_t readId(std::string_view payload) {
    if (payload.size() < 4)
        return 0;
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i)
        id |= uint32_t(uint8_t(payload[i])) << (8 * i);
    return id;
}

std::optional<Frame> FrameReader::next() {
    if (buffered() < HeaderSize)
        return std::nullopt;
    const std::string_view rest(m_buffer.data() + m_start, buffered());
    const auto type = uint8_t(rest[0]);
    if (!knownType(type))
        throw FramingError("unknown frame type " + std::to_string(type));
    const uint32_t length = readId(rest.substr(1, 4));
    if (length > MaxPayload)
        throw FramingError("frame of " + std::to_string(length) + " bytes");
    if (rest.size() < HeaderSize + length)
        return std::nullopt;
    Frame frame{FrameType(type), std::string(rest.substr(HeaderSize, length))};
    m_start += HeaderSize + length;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > 65536) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return frame;
}

} // namespace sixk::wire
