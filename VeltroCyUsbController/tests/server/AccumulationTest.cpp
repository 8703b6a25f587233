// Accumulations end to end: the registered server created by ProgID runs scanned and unscanned
// accumulations against the simulator, its events arrive through the owner queue while the test
// pumps, and the spectra hold the simulator's truth.
#include "ServerFixture.h"

#include <cmath>
#include <filesystem>

namespace {

using namespace servertest;

class AccumulationTest : public ServerFixture {
protected:
    // A run of 50 scans under way: its first half scan is done.
    void startLongRun(ISpectrometerController* c, Recorder& events) {
        setDwell(c, 20);
        ASSERT_EQ(c->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 50, Points, LowBE, Width,
                                              Resolution),
                  S_OK)
            << lastError();
        ASSERT_TRUE(pumpUntil([&] { return events.count("OnHalfScanComplete") >= 1; }));
    }

    // Copies what AdviseNewData hands out into the client's spectrum, with an array of `size`.
    void poll(ISpectrometerController* c, std::vector<int32_t>& client, LONG size) {
        com::SafeArray array(VT_I4, 0, ULONG(size));
        SAFEARRAY* buffer = array.get();
        for (;;) {
            LONG n = -1, begin = -1;
            ASSERT_EQ(c->AdviseNewData(size, &buffer, &n, &begin), S_OK) << lastError();
            if (n == 0)
                return;
            ASSERT_LE(n, size);
            ASSERT_GE(begin, 0);
            ASSERT_LE(std::size_t(begin + n), client.size());
            const std::vector<int32_t> chunk = elementsOf(buffer);
            std::copy(chunk.begin(), chunk.begin() + n, client.begin() + begin);
        }
    }
};

TEST_F(AccumulationTest, AScannedRunFindsTheGoldDoubletAndScalesWithScansAndDwell) {
    const auto c = controller();
    Recorder first("1:"), second("2:");
    first.advise(c.get());
    second.advise(c.get());
    EnumAcquisitionMode mode{};

    // One scan of 10 ms reads; nothing is polled until its end, when an array of 10 takes the
    // spectrum piece by piece.
    setDwell(c.get(), 10);
    std::vector<int32_t> one, pieces(Points, -1);
    first.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        one = spectrumOf(c.get());
        poll(c.get(), pieces, 10);
        EXPECT_EQ(c->PauseDataAccumulation(VARIANT_TRUE), DISP_E_EXCEPTION);
        EXPECT_EQ(lastError(), "Error in PauseDataAccumulation().\nUnable to pause data "
                               "accumulation. Current state is Idle");
    };
    ASSERT_EQ(c->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 1, Points, LowBE, Width,
                                          Resolution),
              S_OK)
        << lastError();
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeScanned);
    ASSERT_TRUE(pumpUntil([&] { return second.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(first.log, (std::vector<std::string>{"1:OnHalfScanComplete 1", "1:OnSpectrumComplete",
                                                   "1:OnReturnToIdle"}));
    EXPECT_EQ(second.log, (std::vector<std::string>{"2:OnHalfScanComplete 1",
                                                    "2:OnSpectrumComplete", "2:OnReturnToIdle"}));
    ASSERT_EQ(one.size(), std::size_t(Points));
    EXPECT_EQ(pieces, one) << "the short array got every point, none twice, none lost";
    EXPECT_NEAR(peakBetween(one, LowBE, Step, 82, 86), Au4f72, Step);
    EXPECT_NEAR(peakBetween(one, LowBE, Step, 86, 90), Au4f52, Step);

    // Two scans of 20 ms reads, polled at every half scan: four times the counts. Meanwhile the
    // client switches the flood gun and tries another start: neither crosses the run's reads.
    setDwell(c.get(), 20);
    first.log.clear();
    std::vector<int32_t> two, polled(Points, -1);
    com::ComPtr<IChargeCompensation> flood;
    ASSERT_EQ(c->GetChargeCompensator(flood.put()), S_OK);
    first.handlers["OnHalfScanComplete"] = [&](com::EventArgs& args) {
        poll(c.get(), polled, Points);
        EXPECT_EQ(flood->put_GunOn(args[0].toLong() % 2 ? VARIANT_TRUE : VARIANT_FALSE), S_OK)
            << lastError();
        EXPECT_EQ(c->BeginScannedAccumulation(0, 1, Points, LowBE, Width, Resolution),
                  DISP_E_EXCEPTION);
    };
    first.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        poll(c.get(), polled, Points);
        two = spectrumOf(c.get());
        LONG scans = 0;
        c->get_ScanCount(&scans);
        EXPECT_EQ(scans, 2);
    };
    ASSERT_EQ(c->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 2, Points, LowBE, Width,
                                          Resolution),
              S_OK)
        << lastError();
    ASSERT_TRUE(pumpUntil([&] { return first.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(first.log,
              (std::vector<std::string>{"1:OnHalfScanComplete 1", "1:OnHalfScanComplete 2",
                                        "1:OnHalfScanComplete 3", "1:OnSpectrumComplete",
                                        "1:OnReturnToIdle"}));
    EXPECT_EQ(polled, two);
    EXPECT_NEAR(double(totalOf(two)) / double(totalOf(one)), 4.0, 0.12);
    EXPECT_NEAR(peakBetween(two, LowBE, Step, 82, 86), Au4f72, Step);
    EXPECT_NEAR(peakBetween(two, LowBE, Step, 86, 90), Au4f52, Step);
    LONG scans = 0;
    c->get_ScanCount(&scans);
    EXPECT_EQ(scans, 2);
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);
    EXPECT_FALSE(std::filesystem::exists(recoveryFile())) << "a finished run leaves no file";
}

TEST_F(AccumulationTest, AnUnscannedRunMergesItsReadsAroundTheCentre) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    setDwell(c.get(), 40);
    std::vector<int32_t> spectrum;
    EnumAcquisitonFlags flags{};
    events.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        spectrum = spectrumOf(c.get());
    };
    double step = 9, low = 9;
    LONG npts = 9;
    ASSERT_EQ(c->BeginUnscannedAccumulation(0, Resolution, 40, 84.0, &step, &low, &npts), S_OK)
        << lastError();
    EXPECT_EQ(npts, 128);
    EXPECT_NEAR(step, 0.0389991979249777, 1e-12);
    EXPECT_NEAR(low, 84.0 - 64 * step, 1e-9);
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeUnscanned);
    EXPECT_EQ(c->get_AcquisitionFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(events.log, (std::vector<std::string>{"OnSpectrumComplete", "OnReturnToIdle"}));
    ASSERT_EQ(spectrum.size(), 128u);
    EXPECT_NEAR(peakBetween(spectrum, low, step, 80, 88), Au4f72, step);
    LONG scans = 0;
    c->get_ScanCount(&scans);
    EXPECT_EQ(scans, 40) << "the reads merged";
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(c->GetDetector(detector.put()), S_OK);
    LONG id = 0;
    ASSERT_EQ(detector->ReadData(&id), S_OK) << lastError();
    EXPECT_EQ(id, 41);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReadComplete") == 1; }));
    detector = nullptr;

    // Dithered: four points fewer, starting two steps higher.
    double ditherStep = 0, ditherLow = 0;
    LONG ditherPoints = 0;
    ASSERT_EQ(c->BeginUnscannedAccumulation(CF_DITHER, Resolution, 20, 84.0, &ditherStep,
                                            &ditherLow, &ditherPoints),
              S_OK)
        << lastError();
    EXPECT_EQ(ditherPoints, npts - 4);
    EXPECT_NEAR(ditherLow, low + 2 * step, 1e-9);
    EXPECT_EQ(c->get_AcquisitionFlags(&flags), S_OK);
    EXPECT_EQ(flags, CF_DITHER);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 2; }));
    EXPECT_EQ(spectrum.size(), std::size_t(ditherPoints));
    EXPECT_NEAR(peakBetween(spectrum, ditherLow, step, 80, 88), Au4f72, step);
}

TEST_F(AccumulationTest, PauseResumeAndAbortEndTheRunWithoutCompletion) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    startLongRun(c.get(), events);
    EXPECT_TRUE(std::filesystem::exists(recoveryFile())) << "written as the scan began";
    VARIANT_BOOL paused = VARIANT_FALSE;
    ASSERT_EQ(c->PauseDataAccumulation(VARIANT_TRUE), S_OK) << lastError();
    ASSERT_EQ(c->PauseDataAccumulation(VARIANT_TRUE), S_OK) << "pausing a paused run";
    c->get_SpectrometerInPause(&paused);
    EXPECT_EQ(paused, VARIANT_TRUE);
    ASSERT_EQ(c->PauseDataAccumulation(VARIANT_FALSE), S_OK) << lastError();
    ASSERT_EQ(c->PauseDataAccumulation(VARIANT_FALSE), S_OK) << "resuming a running run";
    c->get_SpectrometerInPause(&paused);
    EXPECT_EQ(paused, VARIANT_FALSE);
    ASSERT_EQ(c->PauseDataAccumulation(VARIANT_TRUE), S_OK);

    ASSERT_EQ(c->AbortAccumulation(), S_OK) << lastError();
    thread::processMessages();
    EXPECT_EQ(events.count("OnSpectrumComplete"), 0u);
    EXPECT_EQ(events.count("OnReturnToIdle"), 0u);
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);
    LONG scans = -1;
    c->get_ScanCount(&scans);
    EXPECT_EQ(scans, 0) << "the scans completed before the abort";
    EXPECT_FALSE(std::filesystem::exists(recoveryFile())) << "an aborted run deletes its file";
    EXPECT_EQ(c->PauseDataAccumulation(VARIANT_TRUE), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Error in PauseDataAccumulation(). Not accumulating data");
    EXPECT_EQ(c->AbortAccumulation(), S_OK) << "nothing to abort";
}

TEST_F(AccumulationTest, UnloadingTheServerInTheMiddleOfARunStopsIt) {
    {
        const auto c = controller();
        Recorder events;
        events.advise(c.get());
        startLongRun(c.get(), events);
    }
    CoFreeUnusedLibraries(); // the client let go of everything: the server ends, and its run
    const uint64_t reads = m_electronics.sim().reads();
    m_electronics.sim().command("clear");
    EXPECT_EQ(m_electronics.sim().reads(), reads) << "no read after the end";
    EXPECT_FALSE(std::filesystem::exists(recoveryFile())) << "stopped, not interrupted";
}

TEST_F(AccumulationTest, AReadFailureEndsTheRunKeepsTheFileAndTheRunResumes) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    setDwell(c.get(), 20);
    // A read of the second scan fails: the file of its start stays.
    const uint64_t reads = m_electronics.sim().reads();
    m_electronics.sim().command("fault sample-pipe-error@" + std::to_string(reads + 420));
    ASSERT_EQ(c->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 3, Points, LowBE, Width,
                                          Resolution),
              S_OK)
        << lastError();
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnScanDetectorFailure") == 1; }));
    EXPECT_EQ(events.count("OnSpectrumComplete"), 0u);
    EXPECT_EQ(events.count("OnReturnToIdle"), 0u);
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);
    ASSERT_TRUE(std::filesystem::exists(recoveryFile()));
    m_electronics.sim().command("clear");

    // No client answers: the file stays for one that will.
    events.unadvise();
    ASSERT_EQ(c->CheckForRecoverableDataAccumulation(), S_OK) << lastError();
    EXPECT_TRUE(std::filesystem::exists(recoveryFile()));

    // A client inspects the run and keeps it.
    Recorder keeper;
    keeper.advise(c.get());
    std::string hardware;
    keeper.handlers["OnRecoveryFileFound"] = [&](com::EventArgs& args) {
        hardware = args[1].toString();
        LONG scans = 0, target = 0, points = 0;
        double low = 0;
        EnumAcquisitionMode inquiry{};
        c->get_ScanCount(&scans);
        c->get_NumScans(&target);
        c->get_PointsInSpectrum(&points);
        c->get_Lowbe(&low);
        c->get_AcquisitionMode(&inquiry);
        EXPECT_EQ(scans, 1);
        EXPECT_EQ(target, 3);
        EXPECT_EQ(points, Points);
        EXPECT_EQ(low, LowBE);
        EXPECT_EQ(inquiry, AcqModeScanned);
        EXPECT_EQ(c->AbortAccumulation(), DISP_E_EXCEPTION);
        EXPECT_EQ(lastError(), "Invalid call while in recovery inquiry");
        args.setResult(com::Variant(true));
    };
    ASSERT_EQ(c->CheckForRecoverableDataAccumulation(), S_OK) << lastError();
    EXPECT_EQ(keeper.count("OnRecoveryFileFound"), 1u);
    EXPECT_EQ(hardware.rfind("Resolution=1\r\nDetectorDwell=20\r\n", 0), 0u) << hardware;
    EXPECT_TRUE(std::filesystem::exists(recoveryFile()));
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone) << "idle after the inquiry";

    std::vector<int32_t> spectrum;
    keeper.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        spectrum = spectrumOf(c.get());
    };
    ASSERT_EQ(c->ResumeRecoverableAccumulation(), S_OK) << lastError();
    ASSERT_TRUE(pumpUntil([&] { return keeper.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(keeper.count("OnHalfScanComplete"), 0u) << "a resumed run reports no half scans";
    LONG scans = 0;
    c->get_ScanCount(&scans);
    EXPECT_EQ(scans, 3);
    EXPECT_NEAR(peakBetween(spectrum, LowBE, Step, 82, 86), Au4f72, Step);
    EXPECT_FALSE(std::filesystem::exists(recoveryFile()));
}

TEST_F(AccumulationTest, StartsThatCannotRunAreRefused) {
    const auto c = controller();
    EXPECT_EQ(c->BeginScannedAccumulation(0, 0, Points, LowBE, Width, Resolution),
              DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Spectrometer busy/locked");
    EXPECT_EQ(c->BeginScannedAccumulation(0, 1, 1, LowBE, Width, Resolution), DISP_E_EXCEPTION);
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(c->GetDetector(detector.put()), S_OK);
    const uint64_t reads = m_electronics.sim().reads();
    EXPECT_EQ(c->BeginScannedAccumulation(0, 1, Points, LowBE, Width, Resolution),
              DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Spectrometer busy/locked");
    double step = 7, low = 7;
    LONG npts = 7;
    EXPECT_EQ(c->BeginUnscannedAccumulation(0, Resolution, 10, 84, &step, &low, &npts),
              DISP_E_EXCEPTION);
    EXPECT_EQ(step, 0.0);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(npts, 0);
    EXPECT_EQ(m_electronics.sim().reads(), reads) << "a refused start sends nothing";
    detector = nullptr;
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);

    // A window that the supply cannot reach ends the run as a failure does.
    Recorder events;
    events.advise(c.get());
    ASSERT_EQ(c->BeginScannedAccumulation(0, 1, 100, 1420, 20, Resolution), S_OK) << lastError();
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnScanDetectorFailure") == 1; }));
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);

    // Without the electronics the controller stays usable, and a start says why it cannot run.
    m_electronics.sim().stop();
    VARIANT_BOOL connected = VARIANT_TRUE;
    ASSERT_EQ(c->get_IsDriverConnected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);
    EXPECT_EQ(c->BeginScannedAccumulation(0, 1, Points, LowBE, Width, Resolution),
              DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(),
              "Detector::Disable loopback command error: Host cannot open the USB device");
    LONG dwell = 0;
    EXPECT_EQ(c->get_DetectorDwell(&dwell), S_OK);
    EXPECT_EQ(dwell, 200);
}

} // namespace
