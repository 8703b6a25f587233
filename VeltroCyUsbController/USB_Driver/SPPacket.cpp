#include "VeltroCyUsbController/USB_Driver/SPPacket.h"

#include <atomic>

namespace veltro {

namespace {

std::atomic<uint16_t> nextTag{0};

} // namespace

uint32_t SPPacket::LengthWord() const {
    return uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
}

void SPPacket::SetLengthWord(uint32_t length) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(length >> (24 - 8 * i));
}

void FillDacArea(SPPacket& packet, const uint8_t* data, int zeroCount, int dataCount) {
    packet.bytes[8] = uint8_t(zeroCount);
    packet.bytes[9] = uint8_t(dataCount);
    for (int i = 0; i < int(DacAreaSize); ++i) {
        uint8_t value = uint8_t(i);
        if (i < zeroCount)
            value = 0;
        else if (i < zeroCount + dataCount)
            value = data[i - zeroCount];
        packet.bytes[DacAreaOffset + std::size_t(i)] = value;
    }
}

uint16_t TakeNextTag() {
    return nextTag.fetch_add(1); // unsigned: wraps from 65535 to 0
}

} // namespace veltro
