// The packets the simulated electronics answer, byte for byte, and what each fault does to them.
#include "sim/spectrometer/Electronics.h"

#include "platform/usb/Device.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

using namespace simspec;

// The fixed seed makes the noise the same in every run. With the default dark rate of 0 a read
// with X-rays off has no counts to send, so tests that need samples pass a rate.
Electronics electronics(double darkRate = 0) {
    Instrument in = loadInstrument(simulatorDataFolder() / "instrument.txt");
    in.darkCountRate = darkRate;
    return Electronics(in, loadSample(simulatorDataFolder() / "gold-foil.txt"), 1);
}

// The header is big-endian: code in bytes 0-1, tag in 2-3, so tag 513 = 0x0201 becomes 2, 1. Bytes
// 4-7, where an answer carries its length, stay zero. The payload starts at byte 8 and must fit in
// the remaining PacketSize - 8 bytes, since std::copy does not check.
std::vector<uint8_t> packet(unsigned code, unsigned tag, std::vector<uint8_t> payload = {}) {
    std::vector<uint8_t> p(PacketSize, 0);
    p[0] = uint8_t(code >> 8);
    p[1] = uint8_t(code);
    p[2] = uint8_t(tag >> 8);
    p[3] = uint8_t(tag);
    std::copy(payload.begin(), payload.end(), p.begin() + 8);
    return p;
}

// Command 0 carries both times in quarter milliseconds, high byte first: a dwell of 4000 is sent
// as 0x0F, 0xA0 and means 1000 ms.
std::vector<uint8_t> supplyTiming(unsigned settle, unsigned dwell) {
    return packet(0, 0,
                  {uint8_t(settle >> 8), uint8_t(settle), uint8_t(dwell >> 8), uint8_t(dwell)});
}

// Each byte is widened before its shift; a plain uint8_t would be promoted to signed int, where a
// shift by 24 can reach the sign bit.
uint32_t lengthWord(const std::vector<uint8_t>& response) {
    return uint32_t(response[4]) << 24 | uint32_t(response[5]) << 16 | uint32_t(response[6]) << 8 |
           response[7];
}

// A read's samples are spread over several emissions, one byte per count, so the total is the sum
// of their payload sizes.
std::size_t samples(const Reply& reply) {
    std::size_t n = 0;
    for (const Emission& e : reply.emissions)
        if (e.endpoint == usb::SamplePipe)
            n += e.payload.size();
    return n;
}

// A stalled answer is found as well, so callers must look at stall before they use the payload.
// The pointer leads into the reply, which has to outlive it; it is null when nothing was sent on
// the response pipe.
const Emission* response(const Reply& reply) {
    for (const Emission& e : reply.emissions)
        if (e.endpoint == usb::ResponsePipe)
            return &e;
    return nullptr;
}

TEST(ElectronicsTest, SimpleCommandsAreEchoedAtOnce) {
    Electronics e = electronics();
    const auto loopback = packet(3, 513, {0x00, 0xE4});
    const Reply reply = e.handle(loopback);
    ASSERT_EQ(reply.emissions.size(), 1u);
    EXPECT_EQ(reply.emissions[0].endpoint, usb::ResponsePipe);
    EXPECT_EQ(reply.emissions[0].payload, loopback);
    EXPECT_EQ(reply.emissions[0].delay, 0);

    // The two times stay in the electronics after this command and apply to the reads that follow.
    e.handle(supplyTiming(4, 2000));
    EXPECT_EQ(e.settleQuarterMs(), 4u);
    EXPECT_EQ(e.dwellQuarterMs(), 2000u);
    EXPECT_TRUE(e.handle(std::vector<uint8_t>(33, 0)).emissions.empty()); // not a packet
    EXPECT_TRUE(e.handle(packet(2, 0)).emissions.at(0).stall);            // no such command
}

TEST(ElectronicsTest, AReadStreamsItsSamplesAfterSettleAndDwellThenAnswers) {
    Electronics e = electronics(8.0); // 8 counts per channel per second: 1024 in a second
    e.handle(supplyTiming(40, 4000)); // 10 ms settle, 1000 ms dwell
    // X-rays off: exactly the dark counts' draws.
    const auto read = packet(1, 7, {0, 8, 1, 2, 3, 4, 5, 6, 0, 0, 8, 9, 10});
    const Reply reply = e.handle(read);
    const Emission* answer = response(reply);
    ASSERT_NE(answer, nullptr);
    // 40 quarter milliseconds of settling are 10 ms and 4000 of dwell are 1000 ms, so the answer
    // is due after 1010 ms.
    EXPECT_EQ(answer->delay, 1010);
    EXPECT_EQ(answer->payload.size(), PacketSize);
    EXPECT_EQ(std::vector<uint8_t>(answer->payload.begin(), answer->payload.begin() + 4),
              std::vector<uint8_t>(read.begin(), read.begin() + 4)); // code and tag
    EXPECT_EQ(lengthWord(answer->payload), samples(reply));
    EXPECT_EQ(std::vector<uint8_t>(answer->payload.begin() + 8, answer->payload.end()),
              std::vector<uint8_t>(read.begin() + 8, read.end())); // the block as held
    // 1024-byte transfers and a shorter last one, the response after them.
    ASSERT_GE(reply.emissions.size(), 2u);
    // The bound leaves out the last two emissions, which are the short transfer and the response.
    for (std::size_t i = 0; i + 2 < reply.emissions.size(); ++i)
        EXPECT_EQ(reply.emissions[i].payload.size(), SampleTransfer);
    // The last transfer has to be strictly shorter, because a short transfer is what ends a bulk
    // stream for the receiver.
    EXPECT_LT(reply.emissions[reply.emissions.size() - 2].payload.size(), SampleTransfer);
    EXPECT_EQ(&reply.emissions.back(), answer);
    EXPECT_EQ(e.reads(), 1u);
}

TEST(ElectronicsTest, AStreamThatFillsItsLastTransferEndsWithAnEmptyOne) {
    // Dark counts of mean 1024 in all (X-rays off): about one read in 80 counts exactly 1024.
    Electronics e = electronics(8.0);
    e.handle(supplyTiming(0, 4000));
    // A Poisson count of mean 1024 has a standard deviation of 32, so exactly 1024 comes up about
    // once in 32 * 2.507 = 80 reads. 4000 tries would give some 50 such reads, and the first one
    // ends the test. This depends on each read drawing new noise.
    for (int i = 0; i < 4000; ++i) {
        const Reply reply = e.handle(packet(1, unsigned(i), {0, 8}));
        if (samples(reply) % SampleTransfer != 0)
            continue;
        // The emission just before the response is empty: after a full transfer the host could not
        // tell the end of the stream from a pause.
        EXPECT_TRUE(reply.emissions[reply.emissions.size() - 2].payload.empty());
        EXPECT_EQ(lengthWord(response(reply)->payload), samples(reply));
        return;
    }
    FAIL() << "no read filled its last transfer";
}

// Each fault is set for read 2 only, so the first read shows that it waits for its turn and the
// second shows its effect.
TEST(ElectronicsTest, EachFaultChangesTheAnswerOfItsRead) {
    // A stall on the response pipe counts as responding, which is why supply-failure has both
    // flags set. The size and the two changes are not compared for a stalled answer; the changes
    // are differences from the tag sent and from the samples counted.
    struct Case {
        std::string fault;
        bool unplugged, responds, stalledSamples, stalledResponse;
        std::size_t responseSize;
        int tagChange, lengthChange;
    };
    const Case cases[] = {
        {"wrong-tag@2", false, true, false, false, PacketSize, 1, 0},
        {"short-packet@2", false, true, false, false, 20, 0, 0},
        {"stalled-response@2", false, false, false, false, 0, 0, 0},
        {"sample-pipe-error@2", false, true, true, false, PacketSize, 0, 0},
        {"wrong-length@2", false, true, false, false, PacketSize, 0, 1},
        {"unplugged@2", true, false, false, false, 0, 0, 0},
        {"supply-failure@2", false, true, false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Dark counts give the sample pipe something to carry although the packet leaves the
        // X-rays off.
        Electronics e = electronics(50);
        e.addFault(*parseFault(c.fault));
        const auto read = packet(1, 40, {0, 8});
        const Reply first = e.handle(read);
        ASSERT_NE(response(first), nullptr); // read 1 is untouched
        EXPECT_EQ(first.emissions.back().payload.size(), PacketSize);
        const Reply faulted = e.handle(read);
        EXPECT_EQ(faulted.unplug, c.unplugged);
        const Emission* answer = response(faulted);
        ASSERT_EQ(answer != nullptr, c.responds);
        if (!answer)
            continue;
        EXPECT_EQ(answer->stall, c.stalledResponse);
        bool samplesStalled = false;
        for (const Emission& em : faulted.emissions)
            samplesStalled = samplesStalled || (em.endpoint == usb::SamplePipe && em.stall);
        EXPECT_EQ(samplesStalled, c.stalledSamples);
        if (c.stalledResponse)
            continue;
        EXPECT_EQ(answer->payload.size(), c.responseSize);
        // 40 is the tag of the request, so wrong-tag has to answer 41.
        EXPECT_EQ((answer->payload[2] << 8 | answer->payload[3]) - 40, c.tagChange);
        // The length is compared only for a full packet whose sample stream did not stall. The
        // subtraction is unsigned, so a length below the sample count wraps to a huge value and
        // fails.
        if (c.responseSize == PacketSize && !c.stalledSamples) {
            EXPECT_EQ(lengthWord(answer->payload) - samples(faulted), uint32_t(c.lengthChange));
        }
    }
}

// Without "@N" the fault is not tied to a read, so it already acts on a command sent before the
// first one and lasts until clearFaults.
TEST(ElectronicsTest, ASupplyFailureStallsTheSupplyTimingButNotTheLoopback) {
    Electronics e = electronics();
    e.addFault(*parseFault("supply-failure"));
    EXPECT_TRUE(e.handle(supplyTiming(1, 800)).emissions.at(0).stall);
    EXPECT_FALSE(e.handle(packet(3, 0, {0, 0xE1})).emissions.at(0).stall);
    e.clearFaults();
    EXPECT_FALSE(e.handle(supplyTiming(1, 800)).emissions.at(0).stall);
}

// Read 0 stands for every read, and the reads themselves count from 1, so an explicit "@0" is
// refused.
TEST(ElectronicsTest, FaultTextsParse) {
    EXPECT_EQ(parseFault("stalled-response")->read, 0u);
    EXPECT_EQ(parseFault("stalled-response@12")->read, 12u);
    EXPECT_EQ(parseFault("supply-failure")->fault, Fault::SupplyFailure);
    for (const char* bad : {"", "stall", "wrong-tag@", "wrong-tag@0", "wrong-tag@x", "@3"})
        EXPECT_FALSE(parseFault(bad)) << bad;
    EXPECT_EQ(faultName(Fault::SamplePipeError), "sample-pipe-error");
}

} // namespace
