// The packets of commands 0, 1 and 3, the tag counter, the sample reduction and the result texts.
#include "VeltroCyUsbController/USB_Driver/SPCommand.h"
#include "VeltroCyUsbController/USB_Driver/SPPacket.h"
#include "VeltroCyUsbController/USB_Driver/SampleStream.h"
#include "VeltroCyUsbController/USB_Driver/SpectrometerState.h"
#include "VeltroCyUsbController/USB_Driver/UsbErrorCoder.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/trace/Trace.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

using namespace veltro;

std::vector<uint8_t> bytesOf(const SPPacket& packet) {
    return {packet.bytes.begin(), packet.bytes.end()};
}

std::vector<uint8_t> filler(uint8_t from, uint8_t to) {
    std::vector<uint8_t> values;
    for (unsigned i = from; i <= to; ++i)
        values.push_back(uint8_t(i));
    return values;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(PacketTest, CommandPacketsCarryTheirValuesAndFillers) {
    const std::vector<uint8_t> head = {0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        SPPacket packet;
        std::vector<uint8_t> expected;
    };
    SPPacket area8, area20_4, area0_0;
    const uint8_t data[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    area8.SetCode(DetectorReadCommand);
    FillDacArea(area8, data, 0, 8);
    area20_4.SetCode(DetectorReadCommand);
    FillDacArea(area20_4, data, 20, 4);
    area0_0.SetCode(DetectorReadCommand);
    FillDacArea(area0_0, data, 0, 0);
    const Case cases[] = {
        {"supply timing 1, 800", TSupplyCommand(1, 800).Packet(),
         concat({head, {0x00, 0x01, 0x03, 0x20}, filler(0, 21)})},
        {"supply timing cut to 16 bits", TSupplyCommand(0x12345, 0x1FFFF).Packet(),
         concat({head, {0x23, 0x45, 0xFF, 0xFF}, filler(0, 21)})},
        {"loopback set", TLoopbackCommand(true).Packet(),
         concat({{0, 3, 0, 0, 0, 0, 0, 0}, {0x00, 0xE1}, filler(0, 23)})},
        {"loopback clear", TLoopbackCommand(false).Packet(),
         concat({{0, 3, 0, 0, 0, 0, 0, 0}, {0x00, 0xE4}, filler(0, 23)})},
        {"read 0 + 8", area8,
         concat({{0, 1, 0, 0, 0, 0, 0, 0, 0, 8},
                 {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8},
                 filler(8, 23)})},
        {"read 20 + 4", area20_4,
         concat({{0, 1, 0, 0, 0, 0, 0, 0, 20, 4},
                 std::vector<uint8_t>(20, 0),
                 {0xA1, 0xA2, 0xA3, 0xA4}})},
        {"read 0 + 0", area0_0, concat({{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, filler(0, 23)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(c.packet), c.expected);
    }
}

TEST(PacketTest, FieldsAreBigEndian) {
    SPPacket packet;
    packet.SetCode(0x0102);
    packet.SetTag(0xFEDC);
    packet.SetLengthWord(200000);
    EXPECT_EQ(bytesOf(packet), concat({{0x01, 0x02, 0xFE, 0xDC, 0x00, 0x03, 0x0D, 0x40},
                                       std::vector<uint8_t>(26, 0)}));
    EXPECT_EQ(packet.LengthWord(), 200000u);
    EXPECT_EQ(packet.Tag(), 0xFEDC);
}

// Runs the check in a process of its own (the tag counter and the state are process-wide).
template <typename F> void inFreshProcess(F check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(PacketTest, TheFirstTagIsZeroAndTheCounterWrapsAfter65536) {
    inFreshProcess([] {
        testsupport::ScopedRegistry registry; // no device configured: the commands fail with 6
        TLoopbackCommand first(true);
        const bool failed = first.Execute() == UsbCannotOpen;
        return failed && first.Packet().Tag() == 0;
    });
    TLoopbackCommand first(true);
    first.Execute();
    for (int i = 1; i < 65536; ++i)
        TakeNextTag();
    TSupplyCommand again(1, 1);
    again.Execute();
    EXPECT_EQ(again.Packet().Tag(), first.Packet().Tag()); // 65536 commands later
    again.Execute();
    EXPECT_EQ(again.Packet().Tag(), uint16_t(first.Packet().Tag() + 1)); // re-sent: a new tag
}

TEST(PacketTest, SampleStreamsReduceToChannelCounts) {
    struct Case {
        const char* name;
        std::vector<uint8_t> samples;
        std::vector<std::pair<std::size_t, uint32_t>> expected; // channel, count; others 0
    };
    std::vector<uint8_t> full;
    for (int i = 0; i < 1024; ++i)
        full.push_back(uint8_t(i));
    const Case cases[] = {
        {"no samples", {}, {}},
        {"bit 7 ignored", {0x05, 0x85}, {{122, 2}}},
        {"channel 0 and 127", {127, 255, 0, 128, 128}, {{0, 2}, {127, 3}}},
        // every byte value four times: each channel gets eight
        {"1024 bytes", full, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint32_t, 256> counters{};
        std::vector<uint32_t> counts(130, 99);
        ChannelCountsOf(c.samples, counters, counts);
        for (std::size_t k = 0; k < 128; ++k) {
            uint32_t want = c.samples.size() == 1024 ? 8 : 0;
            for (const auto& [channel, n] : c.expected)
                if (channel == k)
                    want = n;
            EXPECT_EQ(counts[k], want) << k;
        }
        EXPECT_EQ(counts[128], 99u); // only 128 values are written
        EXPECT_EQ(std::accumulate(counts.begin(), counts.begin() + 128, 0u), c.samples.size());
    }
}

TEST(PacketTest, EveryResultCodeHasItsResultAndLogText) {
    struct Case {
        uint8_t code;
        const char* result;
        const char* log;
    };
    const Case cases[] = {
        {UsbUndefined, "Error Undefined", "Undefined, Unused Error"},
        {UsbOk, "OK", "OK"},
        {UsbTagMismatch, "Tag mismatch error code", "Tag mismatch error code"},
        {UsbLengthMismatch, "Length mismatch error code", "Length mismatch error code"},
        {UsbSettingError, "Setting error code", "Setting error code"},
        {UsbAllocationError, "Host unable to allocate the sample buffer",
         "Host unable to allocate the sample buffer"},
        {UsbCannotOpen, "Host cannot open the USB device", "Host cannot open the USB device"},
        {UsbSampleReadError, "Host cannot read the sample pipe",
         "Host cannot read the sample pipe"},
        {UsbResponseReadError, "Host cannot read the response pipe",
         "Host cannot read the response pipe"},
        {UsbCommandWriteError, "Host cannot write to the command pipe",
         "Host cannot write to the command pipe"},
        {UsbLoopbackMismatch, "Device loopback value doesn't match host loopback value",
         "Device loopback value doesn't match host loopback value"},
        {UsbTimeout, "Timeout waiting for read to complete", "Thread timeout"},
        {UsbNotReading, "Unknown error code", "Unspecified error"},
        {13, "Unknown error code", "Unknown error code"},
        {200, "Unknown error code", "Unknown error code"},
        {255, "Unknown error code", "Unknown error code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_STREQ(UsbResultText(c.code), c.result);
        EXPECT_STREQ(UsbLogText(c.code), c.log);
    }
}

TEST(PacketTest, TheErrorCoderAccumulatesItsTextAndLogsFailuresOnly) {
    trace::ScopedCapture capture;
    UsbErrorCoder coder;
    coder.Set(1, "ignored", true);
    coder.Reset();
    coder.Set(7, "first", false);
    coder.Set(11, "second", true);
    EXPECT_EQ(coder.Code(), 11);
    EXPECT_EQ(coder.Text(), "first\nsecond");
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"USB Error: Thread timeout\nfirst\nsecond"});
    coder.Reset();
    EXPECT_EQ(coder.Code(), 1);
    EXPECT_EQ(coder.Text(), "");
}

TEST(PacketTest, TheStateIsUnknownUntilAReadIsAnswered) {
    inFreshProcess([] {
        std::array<uint8_t, PayloadSize> block{};
        bool raised = false;
        try {
            GetSpectrometerState(block);
        } catch (const ESpectrometerUninitializedException& e) {
            raised = e.Message() == "TDetectorReadCommand::Spectrometer state unknown and "
                                    "uninitialized";
        }
        return raised && !SpectrometerStateKnown();
    });
    std::array<uint8_t, PayloadSize> block{};
    SPPacket response;
    response.SetCode(1);
    response.Payload()[1] = 8;
    StoreSpectrometerState(response);
    GetSpectrometerState(block);
    EXPECT_EQ(block[1], 8);
}

} // namespace
