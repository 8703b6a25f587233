// The polls of a running region and the routines that start and end it: counts streamed into the
// view and saved, the progress texts, pause and stop, the end of a region by its count, and the
// failures: a start tried once more, an abort that fails, a lost interface, a controller that
// stops by itself. A region that failed is stored marked so.
#include "capture/run/ExecutorRows.h"
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;

class PollTest : public ExecutorTest {
protected:
    // Runs a recipe of one row; its name.
    std::string runOne(const Line& line) {
        static int n = 0;
        const std::string name = "Poll " + std::to_string(++n);
        recipe(name, {line});
        run(name);
        return name;
    }
    static Line unscanned(const std::string& time, const std::string& dwell = "100") {
        return {"UnScanned",
                "Snap",
                {{"CBE", "285"},
                 {"Det Width", "1"},
                 {"Spot Size", "800"},
                 {"Time", time},
                 {"Res#", "2"},
                 {"Ev/Chnl", "1"},
                 {"Tm/Step", dwell},
                 {"Scan Time", ""}}};
    }
    std::vector<int32_t> counts(IDispatch* spectrum) {
        std::vector<int32_t> values;
        const LONG n = com::getProperty(spectrum, "Npts").toLong();
        for (LONG i = 0; i < n; ++i) {
            const std::vector<com::Variant> index{com::Variant(i)};
            values.push_back(com::getProperty(spectrum, "DPoint", index).toLong());
        }
        return values;
    }
    std::vector<std::string> status1() const {
        std::vector<std::string> texts;
        for (const std::string& line : m_host.statusLog)
            if (line.rfind("1:", 0) == 0)
                texts.push_back(line.substr(2));
        return texts;
    }
    bool statusStartsWith(const std::string& prefix) const {
        for (const std::string& text : status1())
            if (text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(PollTest, AnUnscannedRegionStreamsItsCountsShowsItsProgressAndIsSaved) {
    capture::panel::bigDisplay().Show();
    const std::string name = runOne(unscanned("10"));
    const auto all = spectra();
    ASSERT_EQ(all.size(), 1u);
    const std::vector<int32_t> stored = counts(all[0].get());
    ASSERT_EQ(stored.size(), 128u);
    EXPECT_EQ(std::vector<LONG>(stored.begin(), stored.end()), m_instrument->counts)
        << "every point of the last read reached the view";
    EXPECT_TRUE(statusStartsWith("Running:(" + name + ") Line:(1) CountRate:(1234) Remaining:("));
    EXPECT_EQ(capture::panel::bigDisplay().stat1().rfind(
                  "Running:(" + name + ") Line:(1) CountRate:(1234) Remining:(", 0),
              0u);
    EXPECT_EQ(text(all[0].get(), "SOperator"), "Operator");
    EXPECT_FALSE(com::getProperty(view(), "IsScanning").toBool());
    EXPECT_EQ(capture::runState().LastHalfScanCount, -1);
    EXPECT_FALSE(capture::frmWaitRes().Loaded()) << "unloaded at the first data";
    capture::panel::bigDisplay().Unload();
    EXPECT_EQ(rows(*m_project, "SELECT Npts FROM RawDataSets"), std::vector<std::string>{"128"});
    EXPECT_FALSE(m_executor.UnScannedtimer().Enabled());
}

TEST_F(PollTest, APauseHoldsTheReadsAndAStopEndsTheRegionKeepingWhatItHas) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        ++passes;
        if (passes == 20)
            capture::runState().PauseRequested = true;
        if (passes == 60)
            capture::runState().StopRequestFlag = true;
        if (passes == 80)
            capture::runState().PauseRequested = false;
    };
    runOne(unscanned("1:00"));
    EXPECT_TRUE(m_instrument->logged("Pause True"));
    EXPECT_TRUE(m_instrument->logged("Pause False"));
    EXPECT_LT(m_instrument->scanCount, 600) << "the stop ended the region early";
    EXPECT_GT(m_instrument->scanCount, 10);
    EXPECT_EQ(m_instrument->mode, AcqModeNone);
    const auto all = spectra();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(text(all[0].get(), "Comment"), Description) << "a stop is no failure";
}

TEST_F(PollTest, AStopInADepthProfileCycleLetsTheRegionRunToItsEnd) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        if (++passes == 5) {
            capture::runState().StopRequestFlag = true;
            capture::runState().StopAfterCycle = true;
        }
    };
    runOne(unscanned("10"));
    EXPECT_EQ(m_instrument->scanCount, 100);
}

TEST_F(PollTest, AnUnscannedRegionThatEndsBetweenTwoTicksKeepsItsLastReads) {
    // A read on every pass, four passes between two ticks: the controller makes its last reads
    // and ends by itself before the next tick.
    m_instrument->unscannedEndsAtTarget = true;
    runOne(unscanned("1")); // 10 reads of 100 ms
    EXPECT_EQ(m_instrument->scanCount, 10);
    const auto stored = storedSpectra();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].scans, 10);
    EXPECT_EQ(std::vector<LONG>(stored[0].counts.begin(), stored[0].counts.end()),
              m_instrument->counts)
        << "every read reached the database";
}

TEST_F(PollTest, AScannedRegionIsSavedAfterEveryHalfScanAndEndsAtItsCount) {
    std::vector<std::string> saved;
    m_host.afterPass = [&] {
        const auto stored = rows(*m_project, "SELECT NumScans FROM RawDataSets");
        if (!stored.empty() && (saved.empty() || saved.back() != stored.back()))
            saved.push_back(stored.back());
    };
    m_host.stepEvery = 6;
    const std::string name = runOne(scanned("4"));
    EXPECT_GE(m_instrument->halfScans, 4);
    ASSERT_FALSE(saved.empty());
    EXPECT_GE(std::stoi(saved.back()), 4);
    EXPECT_GE(saved.size(), 3u) << "a save after the half scans, not only at the end";
    EXPECT_TRUE(statusStartsWith("Running:(" + name + ") Line:(1) CountRate:(1234     ) SR:("));
}

TEST_F(PollTest, AScannedRegionStoresTheHalfScansItCountsWhileTheControllerSweepsOn) {
    // A slow host: the controller makes a half scan on every pass, several between two ticks of
    // the poll, and sweeps on past the region's count until the poll ends the region. Every save,
    // read back from the database, holds as many sweeps as its scan count says.
    std::vector<StoredSpectrum> saves;
    m_host.afterPass = [&] {
        const auto stored = storedSpectra();
        if (!stored.empty() && (saves.empty() || saves.back().scans != stored.back().scans ||
                                saves.back().counts != stored.back().counts))
            saves.push_back(stored.back());
    };
    runOne(resHi("3"));
    EXPECT_GT(m_instrument->halfScans, 4) << "the controller swept on past the region's count";
    const auto stored = storedSpectra();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].scans, 3);
    ASSERT_EQ(stored[0].counts.size(), std::size_t(m_instrument->points));
    const auto sweeps = [](const StoredSpectrum& spectrum) {
        std::vector<int32_t> expected;
        for (std::size_t i = 0; i < spectrum.counts.size(); ++i)
            expected.push_back(spectrum.scans * (10 + int32_t(i % 7)));
        return expected;
    };
    EXPECT_EQ(stored[0].counts, sweeps(stored[0]));
    ASSERT_GE(saves.size(), 2u) << "saved after the half scans, not only at the end";
    for (const StoredSpectrum& save : saves) {
        if (save.scans > 0) {
            EXPECT_EQ(save.counts, sweeps(save)) << save.scans << " scans";
        }
    }
}

TEST_F(PollTest, AStaleHalfScanCountDoesNotEndTheNextRegion) {
    capture::runState().LastHalfScanCount = 10; // left by a region that ended without its poll
    recipe("Stale", {scanned("4")});
    int32_t header = 0;
    auto rs = capture::run::OpenRecipeRows(*m_programdb, Project, "Stale", header);
    RowParameters names{}, values{};
    capture::run::ReadRowParameters(*rs, names, values);
    m_executor.InitSpectrometer();
    m_executor.Exscnned(*rs, names, values);
    EXPECT_EQ(capture::runState().LastHalfScanCount, -1) << "the start begins from a clean count";
    m_host.stepEvery = 1000; // no half scan during the first tick
    m_executor.ScannedTimer_Timer();
    m_host.stepEvery = 1;
    EXPECT_TRUE(capture::runState().ScanningFlag) << "the region runs on";
    while (capture::runState().ScanningFlag)
        m_host.DoEvents();
    EXPECT_GE(m_instrument->halfScans, 4);
}

TEST_F(PollTest, APollThatFailsEndsItsRegionMarkedFailedAndTheRunGoesOn) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        if (++passes == 6)
            m_instrument->failures["AdviseNewData"] = 1;
    };
    recipe("PollFails", {scanned("20"), scanned("2")});
    run("PollFails");
    const auto all = spectra();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(text(all[0].get(), "Comment")
                  .rfind("Acquisition failed: AdviseNewData: Error "
                         "accessing buffer",
                         0),
              0u);
    EXPECT_EQ(text(all[1].get(), "Comment"), Description);
    EXPECT_EQ(starts().size(), 2u);
}

TEST_F(PollTest, AControllerThatStopsByItselfEndsTheRegionInsteadOfHangingIt) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        if (++passes == 7)
            m_instrument->finish(); // the controller ends the accumulation unasked
    };
    runOne(scanned("20"));
    EXPECT_FALSE(capture::runState().ScanningFlag);
    const auto all = spectra();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(text(all[0].get(), "Comment").rfind("Acquisition failed: the spectrometer ended", 0),
              0u);
}

// ----- start, stop and abort

TEST_F(PollTest, TheScannedStartComputesItsPointsAndWindowAndTriesOnceMore) {
    m_executor.InitSpectrometer();
    com::callMethod(view(), "NewSpectrum");
    m_executor.RunScanned(true, true, true, 84, 10, -1, 1, 0.1);
    EXPECT_EQ(starts(),
              std::vector<std::string>{"BeginScanned flags=7 scans=9999 npts=101 lowbe=84 "
                                       "ww=10.1 res=0"});
    EXPECT_FALSE(m_executor.detector) << "the accessories are given back before the start";
    EXPECT_EQ(com::getProperty(view(), "EvStep").toDouble(), 0.1);
    m_executor.AbortScan();

    m_instrument->log.clear();
    m_instrument->failures["BeginScannedAccumulation"] = 1;
    m_executor.InitSpectrometer();
    m_executor.RunScanned(false, false, false, 84, 0.5, 4, 2, 0.2);
    EXPECT_EQ(starts().size(), 2u) << "the failed start is tried once more";
    EXPECT_NE(starts()[1].find("npts=4"), std::string::npos)
        << "0.5 / 0.2 + 1 = 3.5: halves to even";
    m_executor.AbortScan();

    m_instrument->failures["BeginScannedAccumulation"] = 2;
    m_executor.InitSpectrometer();
    EXPECT_THROW(m_executor.RunScanned(false, false, false, 84, 10, 4, 2, 0.1), com::Error);
}

TEST_F(PollTest, TheUnscannedStartGivesItsWindowBackAndStartsThePoll) {
    m_executor.InitSpectrometer();
    double step = 0, low = 0;
    int32_t points = 0;
    EXPECT_EQ(m_executor.RunNonScanned(true, false, true, 285, 40, 3, step, low, points), 128);
    EXPECT_EQ(starts(), std::vector<std::string>{"BeginUnscanned flags=5 res=2 reads=40 cbe=285"});
    EXPECT_DOUBLE_EQ(step, 0.1);
    EXPECT_DOUBLE_EQ(low, 285 - 6.4);
    EXPECT_TRUE(capture::runState().ScanningFlag);
    EXPECT_TRUE(m_executor.UnScannedtimer().Enabled());
    m_executor.AbortScan();
}

TEST_F(PollTest, AnAbortGivesEverythingUpAndOneThatFailsIsReportedAndCleared) {
    m_executor.AbortScan();
    EXPECT_EQ(m_host.statusLog, std::vector<std::string>{"3:"}) << "no controller: the panel only";

    m_executor.InitSpectrometer();
    m_executor.RunScanned(false, false, false, 84, 10, 4, 2, 0.1);
    capture::runState().ScanningFlag = true;
    m_instrument->failures["AbortAccumulation"] = 1;
    m_executor.AbortScan();
    ASSERT_EQ(boxes().size(), 1u);
    const std::string report = boxes()[0];
    EXPECT_EQ(report.rfind("Error in Abort scan handler: ", 0), 0u);
    EXPECT_NE(report.find("; Invalid call while in recovery inquiry"), std::string::npos);
    EXPECT_FALSE(capture::runState().ScanningFlag) << "a failed abort does not leave it scanning";
    EXPECT_FALSE(m_executor.spectrometer);
    EXPECT_FALSE(m_executor.ScannedTimer().Enabled());
    EXPECT_EQ(m_instrument->mode, AcqModeNone) << "asked once more, the accumulation stopped";
}

TEST_F(PollTest, ALostInterfaceStopsTheRegionMarksItAndLaterRegionsStartNothing) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        if (++passes == 9 && m_instrument->detectorFailure) {
            m_instrument->mode = AcqModeNone;
            m_instrument->detectorFailure();
        }
    };
    recipe("Lost", {scanned("20"), scanned("2"), resHi("2")});
    run("Lost");
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 1);
    EXPECT_EQ(starts().size(), 1u) << "no region starts after the failure";
    const auto all = spectra();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(text(all[0].get(), "Comment")
                  .rfind("Acquisition failed: the spectrometer's interface "
                         "failed",
                         0),
              0u);
    EXPECT_FALSE(m_instrument->logged("AbortEtch")) << "no etch abort after an interface failure";
    EXPECT_FALSE(capture::runState().ConnectionFailed) << "cleared by the end of the run";
    EXPECT_FALSE(capture::runState().RunInProgress);
    EXPECT_EQ(rows(*m_project, "SELECT comment FROM RawDataSets").size(), 1u);
}

} // namespace
