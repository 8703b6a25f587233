/*
 * Turns a binding energy into lens voltages, voltages into supply codes and codes into bytes of
 * the settings block, with inverse steps for reading a block back. The functions keep no state:
 * the caller owns the block and passes in the calibration constants. Supply type 2 changes the
 * byte layout, so a block must be unpacked with the type it was packed with.
 */
#include "VeltroCyUsbController/SettingsBlock.h"

#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace veltro {

namespace {

constexpr std::size_t V0Low = 2, V0High = 3, Byte4 = 4, V1Low = 5, V1High = 6, Byte7 = 7,
                      Accessory = 9;

uint8_t rangeCode(int32_t supplyRange) {
    switch (supplyRange) {
    case 0:
        return 3;
    case 1:
        return 2;
    case 2:
        return 0;
    default:
        return 2;
    }
}

// The byte casts in PackSupplyCodes drop higher bits; without this check a 16-bit code of 65536
// would be stored as 0.
void checkCode(const char* supply, int32_t code, int32_t max) {
    if (code < 0 || code > max)
        throw Exception(std::string(supply) + " supply code " + std::to_string(code) +
                        " is outside 0 to " + std::to_string(max));
}

// Clamped first, because converting a double outside the int32_t range is undefined; a V0 code
// clamped this way still fails CheckSupplyCodes.
int32_t truncated(double value) {
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace

void CheckSupplyCodes(int32_t code0, int32_t code1, int32_t supplyType) {
    checkCode("V0", code0, supplyType == 2 ? MaxCode18 : MaxCode16);
    checkCode("V1", code1, MaxCode16);
}

void PackSupplyCodes(TSettingsBlock& block, int32_t code0, int32_t code1, int32_t supplyType,
                     int32_t supplyRange) {
    // Checked before the first byte changes, so a refused code leaves the block as it was.
    CheckSupplyCodes(code0, code1, supplyType);
    if (supplyType == 2) {
        // Code 200001 gives low byte 80, high byte 195 and remainder 1; unpacking adds 195 * 1024
        // + 80 * 4 + 1.
        block[V0Low] = uint8_t(code0 >> 2);
        block[V0High] = uint8_t(code0 >> 10);
        block[Byte4] = uint8_t((code0 & 3) << 2 | rangeCode(supplyRange));
    } else {
        block[V0Low] = uint8_t(code0);
        block[V0High] = uint8_t(code0 >> 8);
    }
    block[V1Low] = uint8_t(code1);
    block[V1High] = uint8_t(code1 >> 8);
}

void UnpackSupplyCodes(const TSettingsBlock& block, int32_t supplyType, int32_t& code0,
                       int32_t& code1) {
    if (supplyType == 2)
        code0 = block[V0High] * 1024 + block[V0Low] * 4 + (block[Byte4] >> 2 & 3);
    else
        code0 = block[V0Low] | block[V0High] << 8;
    code1 = block[V1Low] | block[V1High] << 8;
}

void SetResolutionBits(TSettingsBlock& block, int index, int32_t supplyType) {
    const uint8_t bits = index >= 0 && index < 4 ? uint8_t(0x08 >> index) : 0;
    // With type 2, byte 4 already carries V0 bits and the range code, hence the move to byte 7.
    if (supplyType == 2)
        block[Byte7] = bits;
    else
        block[Byte4] = bits;
}

int ResolutionOfBits(const TSettingsBlock& block, int32_t supplyType) {
    const uint8_t bits = block[supplyType == 2 ? Byte7 : Byte4];
    // If several bits are set the lowest index wins: 0x06 gives 1.
    for (int index = 0; index < 4; ++index)
        if (bits & (0x08 >> index))
            return index;
    return 4;
}

uint8_t SpotCode(int spot) {
    if (spot == 0)
        return 0;
    return uint8_t(spot <= 4 ? 8 + spot : spot - 4);
}

int SpotOfCode(uint8_t code) {
    if (code == 0)
        return 0;
    // Bit 3 tells the two groups apart: code 11 is spot 3, code 3 is spot 7.
    return (code & 8) ? code & 7 : (code & 7) + 4;
}

int ApertureOf(const TSettingsBlock& block) {
    switch (block[Accessory] & 12) {
    case 8:
        return 1;
    case 12:
        return 2;
    default:
        return 0;
    }
}

void SetApertureBitsOf(TSettingsBlock& block, int aperture) {
    const uint8_t bits = aperture == 1 ? 8 : aperture == 2 ? 12 : 0;
    // The other accessory bits survive: 0x03 with aperture 2 becomes 0x0F.
    block[Accessory] = uint8_t((block[Accessory] & ~12) | bits);
}

void CalculateV0V1ByResolution(const TInstrumentConstants& c, double be, int res,
                               double spotCorrection, double& v0, double& v1) {
    const std::size_t r = std::size_t(res);
    v0 = c.ReferenceEnergy - be - c.PassEvRes[r] + spotCorrection;
    // Follows the corrected V0, so a spot correction shifts V1 too, scaled by the slope.
    v1 = c.V1SlopeRes[r] * v0 + c.V1OffsetRes[r];
}

void VoltsToCodes(const TInstrumentConstants& c, double v0, double v1, int32_t& code0,
                  int32_t& code1) {
    // Range 0 starts at -100 V, which is code 0; CodesToVolts takes the same 100 off again.
    if (c.SupplyType == 0)
        code0 = truncated(v0 * c.Cal_V0_8701);
    else if (c.SupplyRange == 0)
        code0 = truncated((v0 + 100) * c.Cal_V0_300_8724);
    else if (c.SupplyRange == 1)
        code0 = truncated(v0 * c.Cal_V0_1500_8724);
    else
        code0 = truncated(v0 * c.Cal_V0_3000_8724);
    code1 = std::max(0, truncated(v1 * c.Cal_V1_8701));
}

void CodesToVolts(const TInstrumentConstants& c, int32_t code0, int32_t code1, double& v0,
                  double& v1) {
    if (c.SupplyType == 0)
        v0 = code0 / c.Cal_V0_8701;
    else if (c.SupplyRange == 0)
        v0 = code0 / c.Cal_V0_300_8724 - 100;
    else if (c.SupplyRange == 1)
        v0 = code0 / c.Cal_V0_1500_8724;
    else
        v0 = code0 / c.Cal_V0_3000_8724;
    v1 = code1 / c.Cal_V1_8701;
}

int32_t SettleTime(double oldV0, double oldV1, double newV0, double newV1) {
    // The larger signed change decides, so one rising supply outweighs a falling one. From 500 and
    // 200 V to 492 and 195 V, d is -5 and m is 195, which gives 100 ms.
    const float d = float(std::max(newV0 - oldV0, newV1 - oldV1));
    const double m = std::min(newV0, newV1);
    if (d > 10)
        return 200;
    if (d > 0)
        return 10;
    if (d == 0)
        return 0;
    if (d > -5)
        return m > 300 ? 20 : 30;
    if (d > -10)
        return m > 300 ? 30 : m > 200 ? 50 : 100;
    return m > 100 ? 1000 : m > 10 ? 5000 : 100;
}

} // namespace veltro
