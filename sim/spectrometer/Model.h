// The physics of the simulated electronics: the settings block that a detector read carries is
// decoded as the true electronics would (supply codes through the true calibration, resolution
// and aperture bits, X-rays), the analyser's centre energy follows from the voltages, and each
// of the 128 detector channels counts the electrons of its energy window for the dwell, with
// Poisson noise drawn from a seed and the read's number.
#pragma once

#include "sim/spectrometer/Instrument.h"
#include "sim/spectrometer/Sample.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace simspec {

inline constexpr int Channels = 128;
inline constexpr std::size_t BlockSize = 26;

// What the electronics make of a settings block.
struct Settings {
    double v0 = 0, v1 = 0; // volts of the retarding and focus supplies
    int resolution = 4;    // 0 to 4
    bool xraysOn = false;
    int spot = 0;
    int aperture = 0; // 0 to 2
};

Settings decodeSettings(const Instrument& instrument, std::span<const uint8_t, BlockSize> block);

// The binding energy at the centre of the detector.
double centreBindingEnergy(const Instrument& instrument, const Settings& settings);

// The counts each channel expects (count index k is detector channel k - 64) in dwellMs.
std::array<double, Channels> expectedCounts(const Instrument& instrument, const Sample& sample,
                                            const Settings& settings, double dwellMs);

// The counts of read number `read` (from 1) of a simulator started with `seed`.
std::array<uint32_t, Channels> drawCounts(const std::array<double, Channels>& expected,
                                          uint64_t seed, uint64_t read);

// The sample stream of the counts: one byte per event, 127 - k or 255 - k for count index k
// (bit 7 carries nothing), in an order drawn from the same seed and read.
std::vector<uint8_t> sampleStream(const std::array<uint32_t, Channels>& counts, uint64_t seed,
                                  uint64_t read);

} // namespace simspec
