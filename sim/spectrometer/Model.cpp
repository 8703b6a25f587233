#include "sim/spectrometer/Model.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace simspec {

namespace {

std::mt19937_64 generator(uint64_t seed, uint64_t read, uint64_t stream) {
    // splitmix64 of the three, so that neighbouring reads draw unrelated numbers
    uint64_t z = seed ^ (read * 0x9E3779B97F4A7C15ull) ^ (stream * 0xD1B54A32D192ED03ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::mt19937_64(z ^ (z >> 31));
}

int resolutionOfBits(uint8_t bits) {
    for (int index = 0; index < 4; ++index)
        if (bits & (0x08 >> index))
            return index;
    return 4;
}

// The V0 volts of a code. Supply 8724 selects its range with the block's range bits.
double v0Volts(const Instrument& in, int code, int range) {
    if (in.supplyType == 0)
        return code / in.calV0_8701;
    switch (range) {
    case 0:
        return code / in.calV0_300_8724 - 100;
    case 1:
        return code / in.calV0_1500_8724;
    default:
        return code / in.calV0_3000_8724;
    }
}

int rangeOfBits(uint8_t bits) {
    switch (bits & 3) {
    case 3:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

// Channel edge c's energy offset from the centre.
double edge(const std::array<double, 3>& a, int c) {
    return c * (a[2] + c * (c * a[0] + a[1]));
}

} // namespace

Settings decodeSettings(const Instrument& in, std::span<const uint8_t, BlockSize> block) {
    Settings settings;
    int v0Code = 0;
    if (in.supplyType == 2) {
        v0Code = block[3] << 10 | block[2] << 2 | (block[4] >> 2 & 3);
        settings.v0 = v0Volts(in, v0Code, rangeOfBits(block[4]));
        settings.resolution = resolutionOfBits(block[7]);
    } else {
        v0Code = block[2] | block[3] << 8;
        settings.v0 = v0Volts(in, v0Code, in.supplyRange);
        settings.resolution = resolutionOfBits(block[4]);
    }
    settings.v1 = (block[5] | block[6] << 8) / in.calV1_8701;
    settings.xraysOn = (block[8] & 0x10) != 0;
    const int spotCode = block[8] & 0x0F;
    settings.spot = spotCode == 0 ? 0 : (spotCode & 8) ? (spotCode & 7) : (spotCode & 7) + 4;
    switch (block[9] & 12) {
    case 8:
        settings.aperture = 1;
        break;
    case 12:
        settings.aperture = 2;
        break;
    default:
        settings.aperture = 0;
    }
    return settings;
}

double centreBindingEnergy(const Instrument& in, const Settings& settings) {
    return in.photonEnergy - in.passEnergy[std::size_t(settings.resolution)] - settings.v0;
}

std::array<double, Channels> expectedCounts(const Instrument& in, const Sample& sample,
                                            const Settings& settings, double dwellMs) {
    const std::size_t res = std::size_t(settings.resolution);
    const double seconds = dwellMs / 1000;
    const double centre = centreBindingEnergy(in, settings);
    const double focusError = settings.v1 - (in.v1Slope[res] * settings.v0 + in.v1Offset[res]);
    const double transmission =
        in.apertureTransmission[std::size_t(settings.aperture)] *
        std::exp(-(focusError * focusError) / (in.v1Tolerance * in.v1Tolerance));
    const double addedFwhm = in.analyserResolution * in.passEnergy[res];
    std::array<double, Channels> expected{};
    for (int k = 0; k < Channels; ++k) {
        const int c = k - Channels / 2;
        double low = centre + edge(in.detectorCoefficients[res], c);
        double high = centre + edge(in.detectorCoefficients[res], c + 1);
        if (low > high)
            std::swap(low, high);
        double rate = in.darkCountRate;
        if (settings.xraysOn)
            rate += transmission * sample.countRate(low, high, addedFwhm);
        expected[std::size_t(k)] = std::max(0.0, rate) * seconds;
    }
    return expected;
}

std::array<uint32_t, Channels> drawCounts(const std::array<double, Channels>& expected,
                                          uint64_t seed, uint64_t read) {
    std::mt19937_64 random = generator(seed, read, 1);
    std::array<uint32_t, Channels> counts{};
    for (int k = 0; k < Channels; ++k) {
        const double mean = expected[std::size_t(k)];
        if (mean > 0)
            counts[std::size_t(k)] = uint32_t(std::poisson_distribution<int64_t>(mean)(random));
    }
    return counts;
}

std::vector<uint8_t> sampleStream(const std::array<uint32_t, Channels>& counts, uint64_t seed,
                                  uint64_t read) {
    std::mt19937_64 random = generator(seed, read, 2);
    std::vector<uint8_t> stream;
    std::size_t total = 0;
    for (const uint32_t n : counts)
        total += n;
    stream.reserve(total);
    for (int k = 0; k < Channels; ++k) {
        const uint8_t value = uint8_t(127 - k);
        for (uint32_t i = 0; i < counts[std::size_t(k)]; ++i)
            stream.push_back(random() & 1 ? uint8_t(value | 0x80) : value);
    }
    std::shuffle(stream.begin(), stream.end(), random);
    return stream;
}

} // namespace simspec
