// The settings block: the 26 bytes that carry every setting of the electronics in a detector
// read (supply codes, resolution bits, X-ray byte, accessory byte), and the conversions between
// binding energies, lens voltages and supply codes that fill it. Byte numbers are those of the
// block (packet byte 8 is block byte 0).
//
//   0 DAC_Index (0)  1 DAC_Length (8; 0 marks a block never set)  2-3 V0 code
//   4 type 2: low V0 bits and the range code; else the resolution bits
//   5-6 V1 code  7 type 2: the resolution bits  8 X-ray byte  9 accessory byte  10-25 zero
#pragma once

#include "VeltroCyUsbController/InstrumentConstants.h"
#include "VeltroCyUsbController/USB_Driver/SPPacket.h"

#include <array>
#include <cstdint>

namespace veltro {

using TSettingsBlock = std::array<uint8_t, PayloadSize>;

inline constexpr int32_t MaxCode16 = 0xFFFF;
inline constexpr int32_t MaxCode18 = 0x3FFFF;

// The codes of the supplies. A code outside what its supply takes (0 to 65535, the 8724's V0 0 to
// 262143) raises Exception "V0 supply code <c> is outside 0 to <max>" (or V1): a code never wraps.
void CheckSupplyCodes(int32_t code0, int32_t code1, int32_t supplyType);
void PackSupplyCodes(TSettingsBlock& block, int32_t code0, int32_t code1, int32_t supplyType,
                     int32_t supplyRange);
void UnpackSupplyCodes(const TSettingsBlock& block, int32_t supplyType, int32_t& code0,
                       int32_t& code1);

// Resolution index 0 sets bit 3, 1 bit 2, 2 bit 1, 3 bit 0, 4 none; in byte 7 (type 2) or 4.
void SetResolutionBits(TSettingsBlock& block, int index, int32_t supplyType);
int ResolutionOfBits(const TSettingsBlock& block, int32_t supplyType);

// Spot 0 gives code 0; 1 to 4 give 8 + spot; 5 to 8 give spot - 4.
uint8_t SpotCode(int spot);
int SpotOfCode(uint8_t code);

// Accessory byte: bit 0 flood gun, bit 1 ion gun, bits 2-3 aperture (0, 8 = 1, 12 = 2; 4 reads 0).
int ApertureOf(const TSettingsBlock& block);
void SetApertureBitsOf(TSettingsBlock& block, int aperture);

// V0 = ReferenceEnergy - be - PassEnergy + spot correction; V1 = slope V0 + offset.
void CalculateV0V1ByResolution(const TInstrumentConstants& c, double be, int res,
                               double spotCorrection, double& v0, double& v1);
// Voltages to codes (truncated toward zero; a negative V1 gives 0), and back.
void VoltsToCodes(const TInstrumentConstants& c, double v0, double v1, int32_t& code0,
                  int32_t& code1);
void CodesToVolts(const TInstrumentConstants& c, int32_t code0, int32_t code1, double& v0,
                  double& v1);
// The settle time in milliseconds from the old voltages to the new ones.
int32_t SettleTime(double oldV0, double oldV1, double newV0, double newV1);

} // namespace veltro
