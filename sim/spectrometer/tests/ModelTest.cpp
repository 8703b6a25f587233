/*
 * Checks the simulated spectrometer's model one stage at a time, from the settings block to the
 * byte stream of a read, and then the errors of its two file loaders. The spectrum tests build a
 * block for a wanted binding energy, decode it and compare the expected counts per channel. Noise
 * and byte stream are tested on counts made up for the purpose, so a failure there does not depend
 * on the data files. The other tests take their constants from the simulator's own instrument and
 * sample files, and their numbers hold for those files.
 */
#include "sim/spectrometer/Model.h"

#include "platform/testsupport/TestSupport.h"
#include "sim/spectrometer/Instrument.h"
#include "sim/spectrometer/Sample.h"
#include "sim/spectrometer/SimulatorProcess.h"
#include "sim/spectrometer/TextFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using namespace simspec;

// Loaded at the first call and shared by the tests from then on; a test that needs other constants
// changes a copy.
const Instrument& instrument() {
    static const Instrument loaded = loadInstrument(simulatorDataFolder() / "instrument.txt");
    return loaded;
}

const Sample& goldFoil() {
    static const Sample loaded = loadSample(simulatorDataFolder() / "gold-foil.txt");
    return loaded;
}

// A block with a 16-bit V0 code for the centre binding energy, the resolution's bits in byte 4
// (supply types 0 and 1) and the focus at its best.
std::array<uint8_t, BlockSize> block(double be, int resolution, bool xrays = true) {
    const Instrument& in = instrument();
    const std::size_t res = std::size_t(resolution);
    // Photon energy less binding energy less pass energy leaves the voltage V0 that puts be at the
    // centre of the window.
    const double v0 = in.photonEnergy - be - in.passEnergy[res];
    const int v0Code = int(v0 * in.calV0_8701);
    // The best focus is a straight line in V0, with a slope and an offset for each resolution.
    const int v1Code = int((in.v1Slope[res] * v0 + in.v1Offset[res]) * in.calV1_8701);
    std::array<uint8_t, BlockSize> b{};
    b[1] = 8;
    // Block values go low byte first, unlike the packet header.
    b[2] = uint8_t(v0Code);
    b[3] = uint8_t(v0Code >> 8);
    // Resolutions 0 to 3 each have a bit, 0x08 down to 0x01; index 4 is expressed by no bit at
    // all.
    b[4] = resolution < 4 ? uint8_t(0x08 >> resolution) : 0;
    b[5] = uint8_t(v1Code);
    b[6] = uint8_t(v1Code >> 8);
    b[8] = xrays ? 0x10 : 0;
    return b;
}

TEST(ModelTest, SettingsBlocksDecodeForEverySupplyType) {
    struct Case {
        int supplyType;
        int supplyRange;
        std::array<uint8_t, 10> bytes; // block bytes 0 to 9
        double v0, v1;
        int resolution, spot, aperture;
        bool xrays;
    };
    // The expected values are worked out by hand from the bytes. In the first case V1 is code
    // 0x0010 = 16 over 40 = 0.4, and byte 8, 0x19, is the X-ray bit 0x10 plus spot code 9. In the
    // third, byte 3 gives 2 * 1024, byte 2 gives 1 * 4 and bits 2-3 of 0x0F give 3, so the code is
    // 2055; the low two bits of the same 0x0F are the range code.
    const Case cases[] = {
        // 8701: V0 code 0x1234 = 4660 / 40; resolution bits in byte 4; spot code 9 = spot 1
        {0, 0, {0, 8, 0x34, 0x12, 0x08, 0x10, 0x00, 0, 0x19, 0x08}, 116.5, 0.4, 0, 1, 1, true},
        // 8701d: 16-bit code through the 8724's range 1 calibration
        {1, 1, {0, 8, 0x00, 0x40, 0x02, 0, 0, 0, 0x03, 0x0C}, 16384 / 163.9, 0, 2, 7, 2, false},
        // 8724: bits 10-17 in byte 3, 2-9 in byte 2, 0-1 in byte 4's bits 2-3, range code 3
        // (range 0: code / 640 - 100), resolution in byte 7
        {2,
         0,
         {0, 8, 0x01, 0x02, 0x0F, 0, 0, 0x01, 0x00, 0x04},
         (2048 + 4 + 3) / 640.0 - 100,
         0,
         3,
         0,
         0,
         false},
        // 8724 range code 0: range 2; no resolution bit: index 4
        {2, 0, {0, 8, 0x00, 0x01, 0x00, 0, 0, 0x00, 0x00, 0x00}, 1024 / 80.0, 0, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supplyType);
        Instrument in = instrument();
        in.supplyType = c.supplyType;
        in.supplyRange = c.supplyRange;
        std::array<uint8_t, BlockSize> b{};
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin());
        const Settings s = decodeSettings(in, b);
        EXPECT_DOUBLE_EQ(s.v0, c.v0);
        EXPECT_DOUBLE_EQ(s.v1, c.v1);
        EXPECT_EQ(s.resolution, c.resolution);
        EXPECT_EQ(s.spot, c.spot);
        EXPECT_EQ(s.aperture, c.aperture);
        EXPECT_EQ(s.xraysOn, c.xrays);
    }
}

TEST(ModelTest, TheGoldLineAppearsAtItsBindingEnergyAndCountsScaleWithDwell) {
    const Settings s = decodeSettings(instrument(), block(83.98, 3));
    // A truncated code makes V0 up to one step too low and the centre as much too high. At 40
    // codes per volt a step is 0.025 eV, just inside the tolerance.
    EXPECT_NEAR(centreBindingEnergy(instrument(), s), 83.98, 0.03); // the code truncates
    const auto counts = expectedCounts(instrument(), goldFoil(), s, 200);
    const auto peak = std::max_element(counts.begin(), counts.end()) - counts.begin();
    // The window's centre is channel 64 of 128. The partner line is then looked for 22 channels
    // higher and compared with channel 75, halfway between the two.
    EXPECT_NEAR(double(peak), 64, 1.5);
    // The 4f5/2 partner lies 3.68 eV higher: 3.68 / (21.5 / 128) channels from the centre.
    EXPECT_GT(counts[std::size_t(64 + 22)], 5 * counts[std::size_t(64 + 11)]);
    // Expected counts are means without noise, so twice the dwell must double them to within
    // rounding.
    const auto doubled = expectedCounts(instrument(), goldFoil(), s, 400);
    for (int k = 0; k < Channels; ++k)
        EXPECT_NEAR(doubled[std::size_t(k)], 2 * counts[std::size_t(k)],
                    1e-9 * counts[std::size_t(k)]);
    // The whole 4f doublet and most of its step fit the 21.5 eV window: about its area.
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    // 0.2 s at 60000 counts per second gives 12000 for the first line; the partner's share raises
    // this to about 21400, and the factor 0.9 leaves room for what falls outside the window, so
    // the limit is about 19300.
    EXPECT_GT(total, 0.2 * 60000 * (1 + 7.54 / 9.58) * 0.9);
}

TEST(ModelTest, WithoutXRaysOnlyTheDarkCountsRemain) {
    // A dwell of 1000 ms makes the expected count per channel equal to the dark rate per second.
    const auto counts = expectedCounts(instrument(), goldFoil(),
                                       decodeSettings(instrument(), block(83.98, 3, false)), 1000);
    for (const double n : counts)
        EXPECT_DOUBLE_EQ(n, instrument().darkCountRate);
}

TEST(ModelTest, AnUnfocusedLensLosesTransmission) {
    auto b = block(83.98, 3);
    const auto focused =
        expectedCounts(instrument(), goldFoil(), decodeSettings(instrument(), b), 200);
    // Only the V1 code is cleared. V0 stays, so the line is still at channel 64 and the loss there
    // comes from the focus alone.
    b[5] = b[6] = 0;
    const auto unfocused =
        expectedCounts(instrument(), goldFoil(), decodeSettings(instrument(), b), 200);
    EXPECT_LT(unfocused[64], 0.01 * focused[64]);
}

// A Poisson variable has a variance equal to its mean. With 400 per channel the mean of 128
// channels scatters by 20 / sqrt(128) = 1.8, and the limit is four times that; the variance
// scatters by about 400 * sqrt(2 / 127) = 50, and the limit is three times that.
TEST(ModelTest, NoiseIsPoissonAndRepeatsForTheSameSeedAndRead) {
    std::array<double, Channels> expected{};
    expected.fill(400);
    const auto first = drawCounts(expected, 7, 3);
    EXPECT_EQ(drawCounts(expected, 7, 3), first);
    EXPECT_NE(drawCounts(expected, 7, 4), first);
    EXPECT_NE(drawCounts(expected, 8, 3), first);
    const double mean = std::accumulate(first.begin(), first.end(), 0.0) / Channels;
    double variance = 0;
    for (const uint32_t n : first)
        variance += (n - mean) * (n - mean) / (Channels - 1);
    EXPECT_NEAR(mean, 400, 4 * std::sqrt(400.0 / Channels));
    EXPECT_NEAR(variance, 400, 150);
}

TEST(ModelTest, TheSampleStreamReducesToItsCountsByBytePairs) {
    std::array<uint32_t, Channels> counts{};
    // The pattern is not its own mirror image, so a stream in the wrong channel order fails:
    // channel 0 expects 0 counts and channel 127 expects 3.
    for (int k = 0; k < Channels; ++k)
        counts[std::size_t(k)] = uint32_t(k % 7) * 3;
    const auto stream = sampleStream(counts, 1, 1);
    std::array<uint32_t, 256> n{};
    for (const uint8_t byte : stream)
        ++n[byte];
    bool highBitSeen = false;
    for (int k = 0; k < Channels; ++k) {
        // Channel k is sent as byte 127 - k, with or without the high bit: channel 0 as 127 or
        // 255, channel 127 as 0 or 128. Only the sum of the two is the channel's count.
        EXPECT_EQ(n[std::size_t(127 - k)] + n[std::size_t(255 - k)], counts[std::size_t(k)]);
        highBitSeen = highBitSeen || n[std::size_t(255 - k)] > 0;
    }
    // Both forms have to occur, or a host that ignores the high-bit bytes would go unnoticed.
    EXPECT_TRUE(highBitSeen);
}

TEST(ModelTest, FaultyFilesAreRefusedWithTheirLine) {
    testsupport::TempDir dir;
    struct Case {
        std::string text;
        bool instrumentFile;
        std::string message;
    };
    // The first two cases add one line to the complete file, so that line is the only thing wrong
    // with it. The shipped file must end with a line break, or the addition would join its last
    // line.
    std::ifstream shipped(simulatorDataFolder() / "instrument.txt");
    const std::string complete((std::istreambuf_iterator<char>(shipped)), {});
    const Case cases[] = {
        {complete + "Bogus 1\n", true, "unknown key 'Bogus'"},
        {complete + "PhotonEnergy 1253.6\n", true, "'PhotonEnergy' given twice"},
        {"SupplyType 0\n", true, "is missing"},
        {"SupplyType 3\n", true, ":1: 'SupplyType' is 0, 1 or 2"},
        {"PassEnergy 1 2 3\n", true, "'PassEnergy' takes 5 number(s)"},
        {"background 1\nline C1s 284.8 x 1.2\n", false, ":2: area is not a number: 'x'"},
        {"line C1s 284.8 100 0\n", false, "FWHM must be positive"},
        {"line Au 84 100 1 doublet Au2 3.7 0:1\n", false, "has no first part"},
        {"line Au 84 100 1 lorentz 2\n", false, "share from 0 to 1"},
        {"background 1\nbackground 2\n", false, ":2: expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto path = dir / "file.txt";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the loader opens it; each case overwrites the one before.
        std::ofstream(path) << c.text;
        try {
            if (c.instrumentFile)
                loadInstrument(path);
            else
                loadSample(path);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            // Only part of the message is compared, because it begins with the path of the
            // temporary folder.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
