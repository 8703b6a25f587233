// Accumulations end to end: the registered server created by ProgID runs scanned and unscanned
// accumulations against the simulator, its events arrive through the owner queue while the test
// pumps, and the spectra hold the simulator's truth.
#include "ServerFixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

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

    // Waits, without running the client's queued calls, until the run's thread has brought the
    // run into the state of that name (PauseDataAccumulation's refusal to resume names it);
    // false when the run is gone or a minute passed first.
    static bool waitForRunState(ISpectrometerController* c, const std::string& name) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (SUCCEEDED(c->PauseDataAccumulation(VARIANT_FALSE))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::string error = lastError();
            return error.size() >= name.size() &&
                   error.compare(error.size() - name.size(), name.size(), name) == 0 &&
                   error.find("Current state is ") != std::string::npos;
        }
        return false;
    }

    // Copies what AdviseNewData hands out into the client's spectrum, with an array of `size`,
    // and counts in `deliveries` (when given) how often each point came.
    void poll(ISpectrometerController* c, std::vector<int32_t>& client, LONG size,
              std::vector<int>* deliveries = nullptr) {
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
            if (deliveries)
                for (LONG i = begin; i < begin + n; ++i)
                    ++(*deliveries)[std::size_t(i)];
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
    std::vector<int> deliveries(Points, 0);
    first.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        one = spectrumOf(c.get());
        poll(c.get(), pieces, 10, &deliveries);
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
    EXPECT_EQ(pieces, one) << "the short array got every point, none lost";
    EXPECT_EQ(deliveries, std::vector<int>(Points, 1)) << "every point once, none twice";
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
    EXPECT_NEAR(low, 84.0 - 63.5 * step, 1e-9) << "the centre of the lowest cell";
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeUnscanned);
    EXPECT_EQ(c->get_AcquisitionFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(events.log, (std::vector<std::string>{"OnSpectrumComplete", "OnReturnToIdle"}));
    ASSERT_EQ(spectrum.size(), 128u);
    // The largest cell of the line: the inelastic step under it lifts its high side, so the
    // cell above the line's own may win (its centre lies 1.01 cells above at this centre).
    EXPECT_NEAR(peakBetween(spectrum, low, step, 80, 88), Au4f72, 1.5 * step);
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
    EXPECT_NEAR(peakBetween(spectrum, ditherLow, step, 80, 88), Au4f72, 1.5 * step);
}

TEST_F(AccumulationTest, PauseResumeAndAbortEndTheRunWithoutCompletion) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    startLongRun(c.get(), events);
    EXPECT_TRUE(std::filesystem::exists(recoveryFile())) << "written as the scan began";
    LONG target = 0;
    EXPECT_EQ(c->put_NumScans(0), DISP_E_EXCEPTION) << "not above the scans completed";
    EXPECT_EQ(lastError(), "Failure setting number of scans");
    c->get_NumScans(&target);
    EXPECT_EQ(target, 50);
    EXPECT_EQ(c->put_NumScans(60), S_OK) << lastError();
    c->get_NumScans(&target);
    EXPECT_EQ(target, 60);
    double low = 0, high = 0;
    ASSERT_EQ(c->GetDetectorWindow(&low, &high), S_OK) << lastError();
    EXPECT_LT(low, high);
    EXPECT_NEAR(high - low, 5.0, 0.3) << "the detector's width at resolution 1";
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

TEST_F(AccumulationTest, AnAbortThatOvertakesTheCompletionLetsTheFinishedRunComplete) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    setDwell(c.get(), 10);
    HRESULT read = E_FAIL;
    std::string readError;
    std::vector<int32_t> spectrum;
    events.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        SAFEARRAY* buffer = nullptr;
        read = c->GetSpectrumData(&buffer);
        readError = FAILED(read) ? lastError() : "";
        if (buffer) {
            const com::SafeArray owned(buffer);
            spectrum = elementsOf(buffer);
        }
    };
    struct Case {
        const char* name;
        bool scanned;
        std::vector<std::string> log;
        std::size_t points;
    };
    const Case cases[] = {
        {"scanned", true, {"OnHalfScanComplete 1", "OnSpectrumComplete", "OnReturnToIdle"}, 120},
        {"unscanned", false, {"OnSpectrumComplete", "OnReturnToIdle"}, 128},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        events.log.clear();
        spectrum.clear();
        read = E_FAIL;
        if (run.scanned) {
            ASSERT_EQ(c->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 1, Points, LowBE,
                                                  Width, Resolution),
                      S_OK)
                << lastError();
        } else {
            double step = 0, low = 0;
            LONG npts = 0;
            ASSERT_EQ(c->BeginUnscannedAccumulation(0, Resolution, 20, 84.0, &step, &low, &npts),
                      S_OK)
                << lastError();
        }
        // The run ends on its thread; its events wait for the client, which aborts first.
        ASSERT_TRUE(waitForRunState(c.get(), "Idle"));
        EXPECT_TRUE(events.log.empty());
        ASSERT_EQ(c->AbortAccumulation(), S_OK) << lastError();
        EXPECT_EQ(events.log, run.log) << "the finished run completes inside the abort";
        EXPECT_EQ(read, S_OK) << readError;
        ASSERT_EQ(spectrum.size(), run.points);
        EXPECT_GT(totalOf(spectrum), 0);
        EnumAcquisitionMode mode{};
        c->get_AcquisitionMode(&mode);
        EXPECT_EQ(mode, AcqModeNone);
        thread::processMessages();
        EXPECT_EQ(events.log, run.log) << "nothing more after the abort";
    }
}

TEST_F(AccumulationTest, AnAbortThatOvertakesAReadFailureEndsTheRunAsStopped) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    startLongRun(c.get(), events);
    ASSERT_TRUE(std::filesystem::exists(recoveryFile()));
    m_electronics.sim().command("fault unplugged"); // every read from now on fails
    ASSERT_TRUE(waitForRunState(c.get(), "IOError"));
    ASSERT_EQ(c->AbortAccumulation(), S_OK) << lastError();
    thread::processMessages();
    EXPECT_EQ(events.count("OnScanDetectorFailure"), 0u) << "the operator stopped it";
    EXPECT_EQ(events.count("OnSpectrumComplete"), 0u);
    EXPECT_FALSE(std::filesystem::exists(recoveryFile())) << "no restore of an aborted run";
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);
    m_electronics.sim().command("clear");
    ASSERT_EQ(c->CheckForRecoverableDataAccumulation(), S_OK) << lastError();
    EXPECT_EQ(events.count("OnRecoveryFileFound"), 0u);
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
    EXPECT_EQ(lastError(), "Number of scans 0 must be at least 1");
    EXPECT_EQ(c->BeginScannedAccumulation(0, 1, 1, LowBE, Width, Resolution), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Points in spectrum 1 is outside 2 to 65535");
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

    // A window that the supply cannot reach is refused before anything runs.
    Recorder events;
    events.advise(c.get());
    EXPECT_EQ(c->BeginScannedAccumulation(0, 1, 100, 1420, 20, Resolution), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError().rfind("The window from 1420 eV to 1440 eV is outside the reach of the "
                                "analyser supply at resolution 1 (V0 supply code -",
                                0),
              0u);
    EXPECT_EQ(m_electronics.sim().reads(), reads);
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

TEST_F(AccumulationTest, ValuesOutsideTheirRangesAreRefusedWithTheirOwnMessage) {
    const auto c = controller();
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        LONG nscans, npts;
        double lowbe, width;
        LONG resolution;
        std::string message; // the whole text, or its start when it ends with "("
    };
    const Case scanned[] = {
        {1, 65656, LowBE, Width, Resolution, "Points in spectrum 65656 is outside 2 to 65535"},
        {1, 1000000000, LowBE, Width, Resolution,
         "Points in spectrum 1000000000 is outside 2 to 65535"},
        {1, -3, LowBE, Width, Resolution, "Points in spectrum -3 is outside 2 to 65535"},
        {1, Points, LowBE, Width, 65537, "Resolution 65537 is outside 0 to 4"},
        {1, Points, LowBE, Width, 99, "Resolution 99 is outside 0 to 4"},
        {1, Points, LowBE, Width, -1, "Resolution -1 is outside 0 to 4"},
        {-5, Points, LowBE, Width, Resolution, "Number of scans -5 must be at least 1"},
        {1, Points, LowBE, -12, Resolution, "Window width -12 eV must be a positive finite energy"},
        {1, Points, LowBE, 0, Resolution, "Window width 0 eV must be a positive finite energy"},
        {1, Points, LowBE, nan, Resolution, "Window width nan eV must be a positive finite energy"},
        {1, Points, LowBE, inf, Resolution, "Window width inf eV must be a positive finite energy"},
        {1, Points, nan, Width, Resolution, "Low binding energy nan eV is not a finite energy"},
        {1, Points, -inf, Width, Resolution, "Low binding energy -inf eV is not a finite energy"},
        {1, Points, 1e308, Width, Resolution,
         "The window from 1e+308 eV to 1e+308 eV is outside the reach of the analyser supply at "
         "resolution 1 ("},
        {1, Points, -5000, Width, Resolution,
         "The window from -5000 eV to -4988 eV is outside the reach of the analyser supply at "
         "resolution 1 ("},
        {1, 65535, LowBE, 1e-6, Resolution,
         "A step of 1.5259e-11 eV (a window of 1e-06 eV in 65535 points) is too fine to merge"},
    };
    const uint64_t reads = m_electronics.sim().reads();
    const auto matches = [](const std::string& error, const std::string& message) {
        return message.back() == '(' ? error.rfind(message, 0) == 0 : error == message;
    };
    for (const Case& run : scanned) {
        SCOPED_TRACE(run.message);
        EXPECT_EQ(c->BeginScannedAccumulation(0, run.nscans, run.npts, run.lowbe, run.width,
                                              run.resolution),
                  DISP_E_EXCEPTION);
        const std::string error = lastError();
        EXPECT_TRUE(matches(error, run.message)) << error;
        EnumAcquisitionMode mode{};
        c->get_AcquisitionMode(&mode);
        EXPECT_EQ(mode, AcqModeNone);
    }
    struct Unscanned {
        LONG resolution, nreads;
        double centre;
        std::string message;
    };
    const Unscanned unscanned[] = {
        {65537, 10, 84, "Resolution 65537 is outside 0 to 4"},
        {5, 10, 84, "Resolution 5 is outside 0 to 4"},
        {Resolution, -5, 84, "Number of reads -5 must be at least 0"},
        {Resolution, 10, nan, "Centre binding energy nan eV is not a finite energy"},
        {Resolution, 10, 1e308,
         "The centre binding energy 1e+308 eV is outside the reach of the analyser supply at "
         "resolution 1 ("},
    };
    for (const Unscanned& run : unscanned) {
        SCOPED_TRACE(run.message);
        double step = 7, low = 7;
        LONG npts = 7;
        EXPECT_EQ(c->BeginUnscannedAccumulation(0, run.resolution, run.nreads, run.centre, &step,
                                                &low, &npts),
                  DISP_E_EXCEPTION);
        const std::string error = lastError();
        EXPECT_TRUE(matches(error, run.message)) << error;
        EXPECT_EQ(npts, 0);
        EnumAcquisitionMode mode{};
        c->get_AcquisitionMode(&mode);
        EXPECT_EQ(mode, AcqModeNone);
    }
    EXPECT_EQ(m_electronics.sim().reads(), reads) << "no refused start reads";

    // The controller is idle and takes the values it can run.
    Recorder events;
    events.advise(c.get());
    setDwell(c.get(), 10);
    ASSERT_EQ(c->BeginScannedAccumulation(0, 1, 655, LowBE, Width, Resolution), S_OK)
        << lastError();
    LONG points = 0;
    c->get_PointsInSpectrum(&points);
    EXPECT_EQ(points, 655);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 1; }));
}

// A sample of one narrow symmetric line and nothing else, for the position of a peak.
class ProbeSample {
protected:
    ProbeSample() { std::ofstream(m_dir / "probe.txt") << "line Probe 84.0 60000 0.2\n"; }
    std::string samplePath() const { return (m_dir / "probe.txt").string(); }

private:
    testsupport::TempDir m_dir;
};

class PeakPositionTest : private ProbeSample, public ServerFixture {
protected:
    PeakPositionTest() : ServerFixture({"--sample", samplePath()}) {}

    // The binding energy near `be` whose retarding code the supply meets exactly (the built-in
    // calibration of 40 codes per volt truncates the rest, which would move the detector).
    static double onACode(ISpectrometerController* c, double be) {
        com::ComPtr<IAnalyzer> analyzer;
        EXPECT_EQ(c->GetAnalyzer(analyzer.put()), S_OK) << lastError();
        EXPECT_EQ(analyzer->put_resolution(Resolution), S_OK) << lastError();
        double v0 = 0;
        EXPECT_EQ(analyzer->CalculateV0(be, &v0), S_OK) << lastError();
        return be + v0 - (std::floor(v0 * 40) + 0.001) / 40;
    }

    // The centroid of the counts labelled from `from` to `to`.
    static double centroid(const std::vector<int32_t>& counts, double lowBE, double step,
                           double from, double to) {
        double sum = 0, moment = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const double be = energyOf(i, counts.size(), lowBE, step);
            if (be >= from && be <= to) {
                sum += counts[i];
                moment += counts[i] * be;
            }
        }
        return moment / sum;
    }
};

TEST_F(PeakPositionTest, UnscannedAndScannedSpectraLabelTheirPointsAlike) {
    const auto c = controller();
    Recorder events;
    events.advise(c.get());
    std::vector<int32_t> spectrum;
    events.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        spectrum = spectrumOf(c.get());
    };
    setDwell(c.get(), 100);
    const double lowBE = onACode(c.get(), LowBE);
    ASSERT_EQ(c->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 2, Points, lowBE, Width,
                                          Resolution),
              S_OK)
        << lastError();
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 1; }));
    ASSERT_EQ(spectrum.size(), std::size_t(Points));
    const double scanned = centroid(spectrum, lowBE, Step, 83, 85);

    // Undithered: every read sits on the one centre, whose code is met exactly too.
    double step = 0, low = 0;
    LONG npts = 0;
    spectrum.clear();
    ASSERT_EQ(c->BeginUnscannedAccumulation(CF_HORIZONTAL_LINEARIZATION, Resolution, 40,
                                            onACode(c.get(), 84.0), &step, &low, &npts),
              S_OK)
        << lastError();
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 2; }));
    ASSERT_EQ(spectrum.size(), std::size_t(npts));
    const double unscanned = centroid(spectrum, low, step, 83, 85);
    // Half a cell is 0.02 eV here; the counts place each centroid within a thousandth.
    EXPECT_NEAR(unscanned, scanned, 0.006) << "step " << step;
}

} // namespace
