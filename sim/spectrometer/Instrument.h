// The simulator's true instrument: how the electronics turn supply codes into voltages, and the
// analyser and detector those voltages drive. A host whose registry constants differ from these
// sees its peaks shifted and stretched, as on a real instrument before calibration.
// Read from the instrument file (README.md has its format).
#pragma once

#include <array>
#include <filesystem>

namespace simspec {

inline constexpr int Resolutions = 5;

struct Instrument {
    int supplyType = 0;  // 0 = 8701 (16-bit V0 code), 1 = 8701d, 2 = 8724 (18-bit code, ranges)
    int supplyRange = 0; // the range of a type-1 supply, whose block carries none
    // Codes per volt of the retarding (V0) supply, per supply and range, and of the focus (V1)
    // supply.
    double calV0_8701 = 0, calV0_300_8724 = 0, calV0_1500_8724 = 0, calV0_3000_8724 = 0;
    double calV1_8701 = 0;
    double photonEnergy = 0; // eV
    // Per resolution index 0 to 4:
    std::array<double, Resolutions> passEnergy{};                          // eV
    std::array<std::array<double, 3>, Resolutions> detectorCoefficients{}; // a3, a2, a1
    std::array<double, Resolutions> v1Slope{}, v1Offset{}; // best focus V1 = slope V0 + offset
    double v1Tolerance = 0;        // V: transmission falls by 1/e at this focus error
    double analyserResolution = 0; // Gaussian FWHM added by the analyser, per eV of pass energy
    std::array<double, 3> apertureTransmission{}; // apertures 0, 1, 2
    double darkCountRate = 0; // counts per second in each channel, X-rays on or off
};

// Reads the instrument file; throws FileError naming the file and line of the first fault
// (an unknown or repeated key, a bad number, a missing key).
Instrument loadInstrument(const std::filesystem::path& path);

} // namespace simspec
