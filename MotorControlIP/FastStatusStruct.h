// FastStatusStruct: the 6K controller's 280-byte fast-status record as the motion code reads it,
// copied byte for byte from the link (platform/sixk/FastStatusRecord.h has the layout).
#pragma once

#include "platform/sixk/FastStatusRecord.h"

#include <cstdint>

namespace vmc {

struct FastStatusStruct {
    sixk::FastStatusBytes bytes{};

    int32_t CommandedPosition(int axis) const {
        return int32_t(word(sixk::fastStatus::commandedPosition(axis)));
    }
    int32_t EncodedPosition(int axis) const {
        return int32_t(word(sixk::fastStatus::encoderPosition(axis)));
    }
    uint32_t Velocity(int axis) const { return word(sixk::fastStatus::velocity(axis)); }
    uint32_t AxisStatus(int axis) const { return word(sixk::fastStatus::axisStatus(axis)); }
    uint32_t SystemStatus() const { return word(sixk::fastStatus::SystemStatus); }
    uint32_t ErrorStatus() const { return word(sixk::fastStatus::ErrorStatus); }
    uint32_t LimitStatus() const { return word(sixk::fastStatus::LimitStatus); }
    uint32_t Inputs() const { return word(sixk::fastStatus::Inputs); }

    uint32_t word(std::size_t offset) const { return sixk::readWord(bytes, offset); }
};

} // namespace vmc
