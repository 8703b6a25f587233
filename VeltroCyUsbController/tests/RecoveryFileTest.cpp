// The recovery file's encoding: a file built byte by byte decodes to its values and encodes back
// to the same bytes, images survive a round trip, and damaged or cut-short files are refused
// with their reason instead of rebuilding a run whose cells lie outside its spectrum.
#include "VeltroCyUsbController/RecoveryFile.h"

#include "platform/testsupport/TestSupport.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace veltro;
using Bytes = std::vector<uint8_t>;

void append(Bytes& bytes, std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
}

// A scanned run of 10 points of 0.5 eV from 80 eV at positions -3 to 12, offsets -3 to 3: its
// spectrum has 25 cells, point j is cell j + 8. One merge cell, one counted cell, one scan done.
Bytes scannedFixture() {
    Bytes b;
    append(b, {0x04, 0x51, 0x54, 0x4D, 0x42});                                // magic "QTMB"
    append(b, {0x06, 9, 'M', 'e', 'r', 'g', 'e', 'S', 'c', 'a', 'n'});        // class
    append(b, {0x02, 3});                                                     // resolution
    append(b, {0x05, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x05, 0x40});                 // LowBE 80
    append(b, {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F});                 // step 0.5
    append(b, {0x02, 10, 0x02, 0});                                           // npts, reserved
    append(b, {0x09, 0x08, 0x09});                                            // lin, sig, gating
    append(b, {0x03, 0x2C, 0x01});                                            // reads merged 300
    append(b, {0x02, 0xFD, 0x02, 12, 0x02, 0xFD, 0x02, 3, 0x02, 0, 0x02, 5}); // k0 k1 min max
    append(b, {0x02, 0xFD});                                                  // k
    append(b, {0x02, 1});                                                     // one cell:
    append(b, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0});                    // weight 1, whole
    append(b, {0xC0, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});  // channel, offset
    append(b, {0x02, 25});                                                    // 25 cells:
    for (int i = 0; i < 25; ++i) {
        if (i == 8)
            append(b, {0, 0, 0, 0, 0, 0, 0x45, 0x40}); // 42.0 at point 0
        else
            b.insert(b.end(), 8, 0);
    }
    append(b, {0x06, 0});                                        // no hardware text
    append(b, {0x02, 5, 0x02, 1});                               // scan target, completed
    append(b, {0x05, 0, 0, 0, 0, 0, 0, 0x80, 0x9C, 0x05, 0x40}); // start centre 78.25
    append(b, {0x05, 0, 0, 0, 0, 0, 0, 0x80, 0xAB, 0x05, 0x40}); // end centre 85.75
    append(b, {0x05, 0, 0, 0, 0, 0, 0, 0x80, 0x9C, 0x05, 0x40}); // current centre
    return b;
}

std::string failureOf(const Bytes& bytes) {
    try {
        DecodeRecoveryImage(bytes);
    } catch (const ERecoveryFileError& e) {
        return e.what();
    }
    return "decoded";
}

TEST(RecoveryFileTest, AFileBuiltByteByByteDecodesAndEncodesBackTheSame) {
    const Bytes bytes = scannedFixture();
    const TRecoveryImage image = DecodeRecoveryImage(bytes);
    EXPECT_EQ(image.className, "MergeScan");
    EXPECT_EQ(image.resolution, 3);
    EXPECT_EQ(image.lowBE, 80.0);
    EXPECT_EQ(image.step, 0.5);
    EXPECT_EQ(image.npts, 10);
    EXPECT_TRUE(image.linearisation);
    EXPECT_FALSE(image.signature);
    EXPECT_EQ(image.readsMerged, 300);
    EXPECT_EQ(image.k0, -3);
    EXPECT_EQ(image.k1, 12);
    EXPECT_EQ(image.lastLast, 5);
    ASSERT_EQ(image.cells.size(), 1u);
    EXPECT_EQ(image.cells[0].channel, -64);
    EXPECT_EQ(image.cells[0].offset, -3);
    ASSERT_EQ(image.spectrum.size(), 25u);
    EXPECT_EQ(image.spectrum[8], 42.0);
    EXPECT_EQ(image.scanTarget, 5);
    EXPECT_EQ(image.scansCompleted, 1);
    EXPECT_EQ(image.startCentre, 78.25);
    EXPECT_EQ(image.endCentre, 85.75);
    EXPECT_EQ(EncodeRecoveryImage(image), bytes);

    const testsupport::TempDir dir;
    const std::string path = (dir / "_sp_rcv.dat").string();
    ASSERT_TRUE(WriteRecoveryFileBytes(path, bytes));
    EXPECT_EQ(GetRecoveryFileType(path), "MergeScan");
    EXPECT_EQ(ReadRecoveryFile(path), bytes);
    DeleteRecoveryFile(path);
    EXPECT_EQ(GetRecoveryFileType(path), "") << "no file: no recoverable run";
    EXPECT_THROW(ReadRecoveryFile(path), ERecoveryFileError);
    std::ofstream(path) << "not a recovery file";
    EXPECT_EQ(GetRecoveryFileType(path), "");
}

TEST(RecoveryFileTest, AnUnscannedImageSurvivesTheRoundTrip) {
    TRecoveryImage image;
    image.className = XAccumulatorClass;
    image.resolution = 1;
    image.lowBE = -12.345678901234567;
    image.step = 0.0389991979249777;
    image.npts = 124;
    image.readsMerged = 70000; // 32 bits
    image.k0 = 62;
    image.k1 = 66;
    image.minOff = -64;
    image.maxOff = 64;
    image.lastLast = 124;
    image.k = 64;
    image.cells = {TMergeCell{0.25, 0, {}, 5, 7, 0}, TMergeCell{1.0, 1, {}, 63, 63, 0}};
    image.spectrum.assign(std::size_t(66 - 62 + 128 + 4), 0.0);
    image.spectrum[3] = 1e300;
    image.hardware = std::string(300, 'x'); // a four-byte length
    image.readTarget = 40;
    image.centreOfK0 = 84.0;
    image.ditherOffset = 2;
    const TRecoveryImage back = DecodeRecoveryImage(EncodeRecoveryImage(image));
    EXPECT_EQ(back.lowBE, image.lowBE);
    EXPECT_EQ(back.step, image.step);
    EXPECT_EQ(back.readsMerged, 70000);
    EXPECT_EQ(back.cells[0].weight, 0.25);
    EXPECT_EQ(back.cells[1].whole, 1);
    EXPECT_EQ(back.spectrum, image.spectrum);
    EXPECT_EQ(back.hardware, image.hardware);
    EXPECT_EQ(back.readTarget, 40);
    EXPECT_EQ(back.centreOfK0, 84.0);
    EXPECT_EQ(back.ditherOffset, 2);

    // Integers take the smallest of 8, 16 and 32 bits; reals go through 80 bits unchanged.
    Bytes out;
    TWriter writer(out);
    writer.WriteInteger(-128);
    writer.WriteInteger(-129);
    writer.WriteInteger(32767);
    writer.WriteInteger(32768);
    EXPECT_EQ(out, (Bytes{0x02, 0x80, 0x03, 0x7F, 0xFF, 0x03, 0xFF, 0x7F, 0x04, 0, 0x80, 0, 0}));
    for (const double value : {0.0, -0.0, 1.0, -3.5, 1e-310, std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity()}) {
        uint8_t extended[10];
        DoubleToExtended(value, extended);
        EXPECT_EQ(ExtendedToDouble(extended), value);
        EXPECT_EQ(std::signbit(ExtendedToDouble(extended)), std::signbit(value));
    }
}

TEST(RecoveryFileTest, DamagedFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Offsets into the fixture: 1 magic, 7 class, 17 resolution, 41 npts, 44 linearisation,
    // 63 k, 65 the cell count, 66 the cell (72 its weight's top, 78 channel, 82 offset), 91 the
    // spectrum's count.
    const Case cases[] = {
        {"magic", 1, {0x52}, "XAccumulatorBase::XAccumulatorBase(): Invalid input file"},
        {"class", 7, {'X'}, "Unrecognized type in recovery file"},
        {"resolution", 17, {7}, "Recovery file damaged: resolution 7"},
        {"one point", 41, {1}, "Recovery file damaged: 1 points"},
        {"position", 63, {13}, "Recovery file damaged: its position 13 lies outside -3 to 12"},
        {"no cells", 65, {0}, "Recovery file damaged: it names 0 merge cells"},
        {"a count past the end",
         65,
         {100},
         "Recovery file damaged: its 100 merge cells go past its end"},
        {"channel",
         78,
         {64, 0, 0, 0},
         "Recovery file damaged: a merge cell names detector channel 64"},
        {"offset",
         82,
         {9, 0, 0, 0},
         "Recovery file damaged: a merge cell's offset 9 lies outside -3 to 3"},
        {"weight",
         72,
         {0xF8, 0x7F},
         "Recovery file damaged: a merge cell's weight is not between 0 and 1"},
        {"spectrum size",
         91,
         {24},
         "Recovery file damaged: its spectrum holds 24 cells where its positions and offsets "
         "need 25"},
        {"a value's kind", 44, {0x06}, "Recovery file damaged: a Boolean was expected at byte 44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = scannedFixture();
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.at));
        EXPECT_EQ(failureOf(bytes), c.message);
    }
    // A file cut short anywhere is refused, never read past its end.
    const Bytes whole = scannedFixture();
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_NE(failureOf(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size))), "decoded")
            << size << " bytes";
    // Positions that put the points outside the spectrum, the spectrum's size agreeing.
    TRecoveryImage image = DecodeRecoveryImage(whole);
    image.k0 = image.k = 30;
    image.k1 = 34;
    image.spectrum.assign(std::size_t(34 - 30 + 3 + 3 + 4), 0.0);
    EXPECT_EQ(failureOf(EncodeRecoveryImage(image)),
              "Recovery file damaged: its 10 points do not lie inside its spectrum");
}

TEST(RecoveryFileTest, HardwareValuesAreReadByName) {
    const auto lines = HardwareLinesOf("Resolution=3\r\nDetectorDwell=200\r\nXraySpot=x\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(HardwareValue(lines, "Resolution"), 3);
    EXPECT_EQ(HardwareValue(lines, "DetectorDwell"), 200);
    try {
        HardwareValue(lines, "Aperture");
        ADD_FAILURE() << "a missing name was read";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    EXPECT_THROW(HardwareValue(lines, "XraySpot"), Exception);
    EXPECT_TRUE(HardwareLinesOf("").empty());
}

} // namespace
