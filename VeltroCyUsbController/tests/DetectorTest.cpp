// The detector model against the running simulator: the default block of a first detector,
// settings sent in the block, single reads on the detector's thread whose counts are the
// simulator's prediction, faults, and supply codes that never wrap.
#include "VeltroCyUsbController/DetectorRegistry.h"
#include "VeltroCyUsbController/USB_Driver/SpectrometerState.h"
#include "VeltroCyUsbController/XDetector.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "common/Exception.h"
#include "platform/thread/Clock.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/ui/ScriptedMessageService.h"
#include "sim/spectrometer/Model.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace veltro;
using veltro::testing::SimulatedElectronics;

struct Completion {
    bool done = false;
    HRESULT result = S_FALSE;
    int32_t readId = 0;
    std::array<uint32_t, 128> counts{};
};

class DetectorTest : public ::testing::Test {
protected:
    DetectorTest() {
        ::setenv("XDG_DATA_HOME", (m_electronics.dir() / "data").c_str(), 1);
        m_clock->setAdvanceOnSleep(true); // pauses and settle waits take no real time
        // The constants are the process's: another test of this program may have loaded others.
        veltro::InitializeFromRegistry(true);
    }
    ~DetectorTest() override { ::unsetenv("XDG_DATA_HOME"); }

    std::unique_ptr<XDetector> detector() {
        auto made = std::make_unique<XDetector>();
        made->SetReadCompleteHandler(
            [this](void* owner, Detector*, HRESULT result, const uint32_t* counts, int32_t id) {
                EXPECT_EQ(owner, this);
                m_completion.done = true;
                m_completion.result = result;
                m_completion.readId = id;
                std::copy(counts, counts + 128, m_completion.counts.begin());
            },
            this);
        return made;
    }

    // Starts a single read and waits on this (the owner) thread until its completion has run.
    Completion singleRead(XDetector& d, int32_t id) {
        m_completion = {};
        EXPECT_EQ(d.StartRead(id), 2);
        thread::OwnerQueue::current()->waitUntil([&] { return m_completion.done; }, std::nullopt,
                                                 thread::Serve::All);
        return m_completion;
    }

    // The counts the simulator's model gives its read number `read` of the detector's block.
    static std::array<uint32_t, 128> predicted(const Detector& d, double dwellMs, uint64_t read) {
        const auto folder = simspec::simulatorDataFolder();
        const auto instrument = simspec::loadInstrument(folder / "instrument.txt");
        const auto sample = simspec::loadSample(folder / "gold-foil.txt");
        std::array<uint8_t, simspec::BlockSize> block{};
        const TSettingsBlock stored = d.StoredBlock();
        std::copy(stored.begin(), stored.begin() + 10, block.begin());
        return simspec::drawCounts(
            simspec::expectedCounts(instrument, sample, simspec::decodeSettings(instrument, block),
                                    dwellMs),
            1, read);
    }

    SimulatedElectronics m_electronics;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::shared_ptr<thread::ManualClock> m_clock = std::make_shared<thread::ManualClock>();
    thread::ScopedClock m_scopedClock{m_clock};
    Completion m_completion;
};

TEST_F(DetectorTest, TheFirstDetectorSendsTheDefaultBlockAfterAnApertureStep) {
    const uint32_t before = thread::tickCount();
    const auto d = detector();
    EXPECT_GE(thread::tickCount() - before, 1000u); // the pause after the aperture-1 block
    EXPECT_EQ(d->SettleDeadline(), before + 12000 + (thread::tickCount() - before) - 1000);
    std::array<uint8_t, PayloadSize> echoed{};
    GetSpectrometerState(echoed);
    const TSettingsBlock stored = d->StoredBlock();
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 10, echoed.begin()));
    int32_t code0 = 0, code1 = 0;
    d->GetSupplyCodes(&code0, &code1);
    EXPECT_EQ(code0, int32_t((1486.6 - 1000 - 163.1) * 40)); // 1000 eV at resolution 3
    EXPECT_EQ(d->GetResolution(true), 0);                    // the bits of index 0
    int32_t aperture = -1;
    d->GetAperture(&aperture, false);
    EXPECT_EQ(aperture, 0);
    EXPECT_EQ(d->ReadState(), 0);
}

TEST_F(DetectorTest, ASingleReadReturnsTheCountsTheSimulatorPredicts) {
    const auto d = detector();
    ASSERT_EQ(d->SetResolution(3, true), 0);
    ASSERT_EQ(d->SetAnalyzerEnergy(83.98), S_OK);
    ASSERT_EQ(d->SetXrayOperate(true), S_OK);
    const uint64_t reads = m_electronics.sim().reads();
    d->SetDwellTime(40);
    double be = 0;
    d->GetAnalyzerEnergy(&be);
    EXPECT_NEAR(be, 83.98, 0.03);

    const Completion first = singleRead(*d, 17);
    EXPECT_EQ(first.result, S_OK);
    EXPECT_EQ(first.readId, 17);
    EXPECT_EQ(first.counts, predicted(*d, 40, reads + 1));
    const auto peak = std::max_element(first.counts.begin(), first.counts.end());
    EXPECT_NEAR(double(peak - first.counts.begin()), 64, 2); // Au 4f7/2 at the centre
    EXPECT_EQ(d->LastCounts(), first.counts);

    d->SetDwellTime(80); // counts scale with dwell
    const Completion second = singleRead(*d, 18);
    EXPECT_EQ(second.counts, predicted(*d, 80, reads + 2));
    uint64_t sum40 = 0, sum80 = 0;
    for (int k = 0; k < 128; ++k) {
        sum40 += first.counts[std::size_t(k)];
        sum80 += second.counts[std::size_t(k)];
    }
    EXPECT_NEAR(double(sum80) / double(sum40), 2.0, 0.1);
}

TEST_F(DetectorTest, FaultsReachTheCallerAsTheirResultCodes) {
    const auto d = detector();
    const auto next = [&] { return std::to_string(m_electronics.sim().reads() + 1); };
    m_electronics.sim().command("fault wrong-tag@" + next());
    EXPECT_EQ(d->SetXrayOperate(true), UsbFailureBase + UsbTagMismatch);
    EXPECT_EQ(d->LastResult(), UsbTagMismatch);
    m_electronics.sim().command("fault sample-pipe-error@" + next());
    const Completion failed = singleRead(*d, 5);
    EXPECT_EQ(failed.result, E_UNEXPECTED);
    EXPECT_EQ(d->ReadState(), ReadFailed);
    EXPECT_EQ(d->LastResult(), UsbSampleReadError);
    m_electronics.sim().command("fault short-packet@" + next());
    EXPECT_EQ(d->SetResolution(2, true), -1); // caught: the resolution stays as it was
    EXPECT_EQ(d->ReadState(), ReadFailed);
    EXPECT_STREQ(UsbResultText(d->LastResult()), "Host cannot read the response pipe");
    EXPECT_EQ(singleRead(*d, 6).result, S_OK);
    m_electronics.sim().command("fault supply-failure");
    EXPECT_EQ(d->StartRead(7), ReadFailed); // the supply timing is refused
    EXPECT_EQ(d->LastResult(), UsbResponseReadError);
}

TEST_F(DetectorTest, SupplyCodesOutsideTheSupplyAreRefused) {
    const auto d = detector();
    const TSettingsBlock before = d->StoredBlock();
    try {
        d->SetSupplyCodes(-1, 100);
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "V0 supply code -1 is outside 0 to 65535");
    }
    EXPECT_THROW(d->SetV1Code(70000), Exception);
    EXPECT_THROW(d->SetAnalyzerEnergy(1480), Exception); // V0 below 0 volts
    EXPECT_EQ(d->StoredBlock(), before);
    EXPECT_THROW(d->SetResolution(4, true), Exception); // index 4 only with supply 8724
    EXPECT_THROW(d->SetResolution(-1, true), Exception);
    EXPECT_THROW(d->GetPassEnergy(5), Exception);
    EXPECT_EQ(d->SetXraySpot(9), E_INVALIDARG);
}

TEST_F(DetectorTest, ApertureChangesBetweenZeroAndTwoStepThroughOne) {
    const auto d = detector();
    uint32_t start = thread::tickCount();
    ASSERT_EQ(d->SetAperture(1), S_OK);
    EXPECT_EQ(thread::tickCount() - start, 0u); // 0 to 1 directly
    ASSERT_EQ(d->SetAperture(2), S_OK);
    EXPECT_EQ(thread::tickCount() - start, 0u);
    start = thread::tickCount();
    ASSERT_EQ(d->SetAperture(0), S_OK);
    EXPECT_EQ(thread::tickCount() - start, 1000u); // through aperture 1, then the pause
    int32_t aperture = -1;
    d->GetAperture(&aperture, false);
    EXPECT_EQ(aperture, 0);

    d->SetSpotSetting(7);
    double v0 = 0, v1 = 0, w0 = 0, w1 = 0;
    d->CalculateV0V1ByRes(500, 1, &v0, &v1);
    d->SetSpotSetting(3);
    d->CalculateV0V1ByRes(500, 1, &w0, &w1);
    EXPECT_EQ(v0, w0);
    EXPECT_DOUBLE_EQ(d->GetChannelWidth(100, 3, false), 21.5 / 128);
    EXPECT_DOUBLE_EQ(d->GetChannelOffset(-64, 3, false), -64 * 21.5 / 128);
}

} // namespace
