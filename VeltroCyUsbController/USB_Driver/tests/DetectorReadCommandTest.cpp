// Detector reads and simple commands against the running simulator: results, samples that
// match the simulator's model, and every fault it can inject as the caller sees it.
#include "VeltroCyUsbController/USB_Driver/DetectorReadCommand.h"

#include "VeltroCyUsbController/USB_Driver/SpectrometerState.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "platform/thread/Clock.h"
#include "sim/spectrometer/Model.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace veltro;
using namespace std::chrono_literals;
using veltro::testing::goldSettings;
using veltro::testing::SimulatedElectronics;

// The counts the simulator's model expects of these settings and dwell.
std::array<double, 128> expected(const std::array<uint8_t, 8>& data, double dwellMs) {
    const auto folder = simspec::simulatorDataFolder();
    const simspec::Instrument instrument = simspec::loadInstrument(folder / "instrument.txt");
    const simspec::Sample sample = simspec::loadSample(folder / "gold-foil.txt");
    std::array<uint8_t, simspec::BlockSize> block{};
    block[1] = 8;
    std::copy(data.begin(), data.end(), block.begin() + 2);
    return simspec::expectedCounts(instrument, sample, simspec::decodeSettings(instrument, block),
                                   dwellMs);
}

// The counts the simulator's model gives read number `read` of these settings and dwell.
std::array<uint32_t, 128> predicted(const std::array<uint8_t, 8>& data, double dwellMs,
                                    uint64_t read, uint64_t seed = 1) {
    return simspec::drawCounts(expected(data, dwellMs), seed, read);
}

uint64_t total(const std::array<uint32_t, 128>& counts) {
    uint64_t sum = 0;
    for (const uint32_t c : counts)
        sum += c;
    return sum;
}

std::array<uint32_t, 128> counts(TDetectorReadCommand& command) {
    std::array<uint32_t, 128> c{};
    command.ChannelCounts(c);
    return c;
}

class DetectorReadCommandTest : public ::testing::Test {
protected:
    uint8_t read(TDetectorReadCommand& command, const std::array<uint8_t, 8>& data) {
        const uint8_t begun = command.BeginRead(data.data(), 0, 8);
        return begun == UsbOk ? command.CompleteRead(CompleteReadTimeout) : begun;
    }
    std::string fault(const std::string& kind) {
        return m_electronics.sim().command("fault " + kind);
    }

    SimulatedElectronics m_electronics;
};

TEST_F(DetectorReadCommandTest, AReadReturnsTheCountsTheSimulatorsModelPredicts) {
    TSupplyCommand timing(1, 4 * 50); // 50 ms dwell
    ASSERT_EQ(timing.Execute(), UsbOk);
    TLoopbackCommand loopback(false);
    ASSERT_EQ(loopback.Execute(), UsbOk);
    EXPECT_EQ(loopback.Response().bytes, loopback.Packet().bytes);
    EXPECT_FALSE(SpectrometerStateKnown()); // simple commands leave the state unknown

    TDetectorReadCommand command;
    ASSERT_EQ(read(command, goldSettings()), UsbOk);
    EXPECT_EQ(counts(command), predicted(goldSettings(), 50, 1));
    EXPECT_EQ(command.Samples().size(), command.LastResponse().LengthWord());
    EXPECT_GT(command.Samples().size(), 1000u);
    EXPECT_EQ(command.LastResponse().Tag(), command.Packet().Tag());
    std::array<uint8_t, PayloadSize> state{};
    GetSpectrometerState(state);
    EXPECT_EQ(state[2], goldSettings()[0]);
    EXPECT_EQ(state[1], 8);
    EXPECT_EQ(state[25], 23); // the filler as the electronics hold it

    // Twice the dwell: about twice the counts.
    TSupplyCommand(1, 4 * 100).Execute();
    ASSERT_EQ(read(command, goldSettings()), UsbOk);
    EXPECT_EQ(counts(command), predicted(goldSettings(), 100, 2));
}

TEST_F(DetectorReadCommandTest, ReadsMustAlternateAndTheirCountsBeSound) {
    TDetectorReadCommand command, other;
    EXPECT_EQ(command.CompleteRead(CompleteReadTimeout), UsbNotReading);
    EXPECT_EQ(command.ErrorCoder().Text(),
              "TDetectorReadCommand::CompleteRead() called when not reading");
    const auto data = goldSettings();
    EXPECT_EQ(command.BeginRead(data.data(), 0, 25), UsbSettingError);
    EXPECT_EQ(command.BeginRead(data.data(), -1, 8), UsbSettingError);
    ASSERT_EQ(command.BeginRead(data.data(), 0, 8), UsbOk);
    const uint16_t tag = command.Packet().Tag();
    EXPECT_EQ(other.BeginRead(data.data(), 0, 8), UsbCannotOpen); // one read in the process
    EXPECT_EQ(other.Packet().Tag(), 0);
    EXPECT_EQ(command.CompleteRead(CompleteReadTimeout), UsbOk);
    EXPECT_EQ(command.LastResponse().Tag(), tag);
    EXPECT_EQ(other.BeginRead(data.data(), 0, 8), UsbOk);
    EXPECT_EQ(other.CompleteRead(CompleteReadTimeout), UsbOk);
    EXPECT_EQ(other.Packet().Tag(), tag + 1);
}

TEST_F(DetectorReadCommandTest, EveryFaultReachesTheCallerAsItsResultCode) {
    TSupplyCommand(1, 4 * 20).Execute();
    TDetectorReadCommand command;
    struct Case {
        const char* fault;
        uint8_t result;
    };
    const Case cases[] = {
        {"wrong-tag", UsbTagMismatch},
        {"wrong-length", UsbLengthMismatch},
        {"short-packet", UsbResponseReadError},
        {"sample-pipe-error", UsbSampleReadError},
        {"supply-failure", UsbResponseReadError},
    };
    uint64_t reads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fault(std::string(c.fault) + "@" + std::to_string(reads + 1));
        EXPECT_EQ(read(command, goldSettings()), c.result);
        ++reads;
        // The next read is sound: its own counts, whatever the faulty one left in the pipes.
        EXPECT_EQ(read(command, goldSettings()), UsbOk);
        ++reads;
        EXPECT_EQ(counts(command), predicted(goldSettings(), 20, reads));
    }
    fault("supply-failure");
    EXPECT_EQ(TSupplyCommand(1, 80).Execute(), UsbResponseReadError);
    EXPECT_EQ(TLoopbackCommand(true).Execute(), UsbOk);
}

TEST_F(DetectorReadCommandTest, TheReadAfterATimeOutNeverReturnsThePreviousReadsSamples) {
    TSupplyCommand(1, 4 * 20).Execute();
    auto clock = std::make_shared<thread::ManualClock>();
    thread::ScopedClock scope(clock);
    TDetectorReadCommand command;
    fault("stalled-response@1");
    const auto data = goldSettings();
    ASSERT_EQ(command.BeginRead(data.data(), 0, 8), UsbOk);
    auto waiting =
        std::async(std::launch::async, [&] { return command.CompleteRead(CompleteReadTimeout); });
    ASSERT_TRUE(clock->awaitWaiters(1));
    clock->advance(thread::Duration(CompleteReadTimeout));
    EXPECT_EQ(waiting.get(), UsbTimeout);
    EXPECT_EQ(command.ErrorCoder().Code(), UsbTimeout);
    EXPECT_FALSE(DetectorReadInProgress()); // a new read can begin at once

    ASSERT_EQ(read(command, data), UsbOk);
    EXPECT_EQ(counts(command), predicted(data, 20, 2));
    EXPECT_NE(counts(command), predicted(data, 20, 1));
    EXPECT_EQ(command.Samples().size(), command.LastResponse().LengthWord());
}

TEST_F(DetectorReadCommandTest, AnUnpluggedDeviceIsFoundAgainOnceItIsBack) {
    TDetectorReadCommand command;
    fault("unplugged@1");
    EXPECT_EQ(read(command, goldSettings()), UsbSampleReadError);
    m_electronics.sim().waitForLine("unplugged");
    EXPECT_EQ(read(command, goldSettings()), UsbCannotOpen);
    EXPECT_EQ(TLoopbackCommand(true).Execute(), UsbCannotOpen);
    m_electronics.sim().command("plug");
    EXPECT_EQ(TLoopbackCommand(true).Execute(), UsbOk);
    EXPECT_EQ(read(command, goldSettings()), UsbOk);
}

// The simulator's counts depend only on its seed, the read's number and the settings: a seed
// whose first read counts a whole number of 1024-byte transfers gives a stream that ends with an
// empty transfer, and a response that must say as much.
TEST(DetectorReadCommandBoundaryTest, AStreamEndingOnATransferBoundaryIsReadWhole) {
    const auto data = goldSettings();
    // A dwell (quarter milliseconds) whose mean is about two transfers, then a seed whose first
    // read counts exactly a whole number of them.
    double perQuarterMs = 0;
    for (const double c : expected(data, 0.25))
        perQuarterMs += c;
    const auto quarters =
        uint32_t(std::max(1.0, std::round(2 * SampleTransferSize / perQuarterMs)));
    const double dwellMs = quarters / 4.0;
    const auto mean = expected(data, dwellMs);
    uint64_t seed = 1;
    while (total(simspec::drawCounts(mean, seed, 1)) % SampleTransferSize != 0)
        ++seed;
    SimulatedElectronics electronics({"--seed", std::to_string(seed)});
    ASSERT_EQ(TSupplyCommand(1, quarters).Execute(), UsbOk);
    TDetectorReadCommand command;
    ASSERT_EQ(command.BeginRead(data.data(), 0, 8), UsbOk);
    ASSERT_EQ(command.CompleteRead(CompleteReadTimeout), UsbOk);
    EXPECT_EQ(command.Samples().size() % SampleTransferSize, 0u);
    EXPECT_GT(command.Samples().size(), 0u);
    EXPECT_EQ(command.Samples().size(), command.LastResponse().LengthWord());
    std::array<uint32_t, 128> c{};
    command.ChannelCounts(c);
    EXPECT_EQ(c, predicted(data, dwellMs, 1, seed));
    // The empty transfer was the stream's: the next read starts on its own samples.
    ASSERT_EQ(command.BeginRead(data.data(), 0, 8), UsbOk);
    ASSERT_EQ(command.CompleteRead(CompleteReadTimeout), UsbOk);
    command.ChannelCounts(c);
    EXPECT_EQ(c, predicted(data, dwellMs, 2, seed));
}

TEST(DetectorReadCommandStartTest, ADeviceThatFailedToOpenIsTriedAgain) {
    SimulatedElectronics electronics({}, false);
    TLoopbackCommand loopback(true);
    EXPECT_EQ(loopback.Execute(), UsbCannotOpen);
    electronics.start();
    EXPECT_EQ(loopback.Execute(), UsbOk);
}

} // namespace
