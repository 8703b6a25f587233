// The instrument constants record: the process-wide detector and supply constants of the server,
// the coefficient table of the five analyser resolutions and the constants-loaded flag. Filled
// from the instrument configuration block by InitializeFromRegistry (DetectorRegistry.h); read by
// the detector and the accumulations. Until a load, the record holds the built-in values.
// Readers take a copy, so that a load replacing the record never meets a reader half-way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veltro {

inline constexpr int ResolutionCount = 5;
inline constexpr int SignatureChannels = 128;

struct TInstrumentConstants {
    int32_t SpotType = 0;
    int32_t SupplyType = 0;
    int32_t SupplyRange = 0;
    std::array<double, ResolutionCount> V1OffsetRes{60.5, 84.015748, 142.721457, 217.363701, 100};
    std::array<double, ResolutionCount> V1SlopeRes{0.423228, 0.442913, 0.492126, 0.511811, 0.5};
    std::array<double, ResolutionCount> DetWidthRes{3.64117916327029, 4.99189733439714, 15.3, 21.5,
                                                    1.45};
    std::array<double, ResolutionCount> PassEvRes{32.1926819564579, 59.7074726431291, 111, 163.1,
                                                  16};
    std::array<double, ResolutionCount> SensitivityExpRes{0.7, 0.7, 0.7, 0.7, 0.7};
    double Cal_V0_8701 = 40;
    double Cal_V0_300_8724 = 640;
    double Cal_V0_1500_8724 = 163.9;
    double Cal_V0_3000_8724 = 80;
    double Cal_V1_8701 = 40;
    std::array<double, ResolutionCount> DeltaEvSpot{};
    int32_t MsResSettleTime = 12000;
    std::array<double, 6> SourceEnergies{1486.6, 1486.6, 1486.6, 1253.6, 2042.6, 2984.3};
    double ReferenceEnergy = 1486.6;
    int32_t Dither = 0;
    int32_t HLin = 0;
    int32_t Sig = 0;
    int32_t DetectorGateLeft = 0;
    int32_t DetectorGateRight = 128;
    int32_t UnscannedRecoveryWriteEveryNReads = 50;
    std::array<double, SignatureChannels> detector_signature{};
    std::string RecoveryFilePath;
};

// Coefficients of the third, second and first power of a resolution's channel-energy polynomial.
using TCoefficientRow = std::array<double, 3>;
using TCoefficientTable = std::array<TCoefficientRow, ResolutionCount>;

// A copy of the process's record.
TInstrumentConstants InstrumentConstants();
void SetInstrumentConstants(const TInstrumentConstants& constants);

TCoefficientTable CoefficientTable();
void SetCoefficientRow(int resolution, const TCoefficientRow& row);

bool ConstantsLoaded();
void SetConstantsLoaded();

} // namespace veltro
