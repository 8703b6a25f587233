// The region runners: a row's parameters read by name and checked (a refusal names its line and
// ends the run), the row's settings applied, a new spectrum with its acquisition metadata, the
// accumulation started with the scans, points and window the row asks for, and a start that
// fails leaving a spectrum marked failed rather than one stored as if complete.
#include "capture/run/ExecutorRows.h"
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;

class RegionRunnersTest : public ExecutorTest {
protected:
    // Reads the spectrum's metadata by property name from the current view, so after a second run
    // it answers for the newer spectrum.
    com::Variant meta(const char* name) { return com::getProperty(view(), name); }
    // Puts the run's common error text in front, so that the cases below state only the part that
    // differs. The spelling has to match the message shown.
    std::string refusal(const std::string& description) {
        return "An error occured while trying to execute the current script.  The error was " +
               description;
    }
    // A valid Survey row by default, so a test can push one argument out of range and know which
    // check answered. The order of the pairs matters: a test below renames the LBE entry by its
    // index, 0.
    static Line survey(const std::string& scans, const std::string& lbe = "0",
                       const std::string& ww = "20", const std::string& step = "0.1",
                       const std::string& dwell = "100") {
        return {"Survey",
                "Wide",
                {{"LBE", lbe},
                 {"Wnd Width", ww},
                 {"Spot Size", "800"},
                 {"Scans", scans},
                 {"Res#", "5"},
                 {"Ev/Step", step},
                 {"Tm/Step", dwell},
                 {"Scan Time", ""}}};
    }
    // The time comes first and the centre energy last, unlike in survey(). Tm/Step has to stay at
    // index 6, where the refusal test renames it.
    static Line unscanned(const std::string& time, const std::string& dwell = "100",
                          const std::string& cbe = "285") {
        return {"UnScanned",
                "Snap",
                {{"CBE", cbe},
                 {"Window width", "99"},
                 {"Spot Size", "800"},
                 {"Time", time},
                 {"Res#", "2"},
                 {"Ev/Chnl", "1"},
                 {"Tm/Step", dwell},
                 {"Scan Time", ""}}};
    }
    // Reuses the ResHi row and renames its first parameter, so the value that resHi() takes as a
    // centre energy is read here as the low end of the window.
    static Line hiSen(const std::string& scans, const std::string& lbe = "280",
                      const std::string& ww = "40") {
        Line line = resHi(scans, lbe, ww);
        line.funcType = "HiSen";
        line.parameters[0].first = "LBE";
        return line;
    }
    // Runs a recipe of one row, the run's state reset first.
    void runOne(const Line& line) {
        // The counter is static, so each call in the process gets a recipe name of its own, and
        // "One 1" belongs to the very first call.
        static int n = 0;
        const std::string name = "One " + std::to_string(++n);
        recipe(name, {line});
        // Clearing the log makes starts() and logged() answer for this run alone, which is why
        // tests can expect exact start lists after several calls.
        m_instrument->log.clear();
        run(name);
    }
};

TEST_F(RegionRunnersTest, AScannedRowFromATimeRunsTheScansThatFitAndCarriesItsMetadata) {
    // Set before the run because the runner takes the detector width from it: 128 channels of
    // 10/128 eV give the DetWidth of 10 checked below.
    m_instrument->channelWidth = 10.0 / 128; // a detector 10 eV wide
    runOne(scanned("1:00", "", "80", "40", "1"));
    // A 40 eV window in steps of 1 eV needs 40 / 1 + 1 = 41 points, since both ends are measured.
    // The window sent is points times step, so it grows to 41.
    EXPECT_EQ(starts(), std::vector<std::string>{"BeginScanned flags=2 scans=12 npts=41 lowbe=80 "
                                                 "ww=41 res=1"});
    EXPECT_TRUE(m_instrument->logged("SpotSize 4"));
    EXPECT_EQ(spectra().size(), 1u);
    EXPECT_EQ(meta("Method").toString(), "Scanned");
    EXPECT_EQ(meta("Project").toString(), Project);
    EXPECT_EQ(meta("Experiment").toString(), Experiment);
    EXPECT_EQ(meta("comment").toString(), Description);
    EXPECT_EQ(meta("LowBE").toDouble(), 80);
    // The centre comes from the window the row asks for, 80 + 40 / 2 = 100, and not from the
    // widened 41 eV, which would give 100.5.
    EXPECT_EQ(meta("CenterBE").toDouble(), 100);
    EXPECT_EQ(meta("cycle").toLong(), 1);
    EXPECT_EQ(meta("Resolution").toLong(), 2);
    EXPECT_EQ(meta("XRayType").toString(), AlSatellites);
    EXPECT_EQ(meta("Xray").toLong(), 1);
    EXPECT_EQ(meta("SpotType").toLong(), 2);
    EXPECT_TRUE(meta("Hlin").toBool());
    EXPECT_FALSE(meta("Sig").toBool());
    EXPECT_FALSE(meta("Dither").toBool());
    EXPECT_EQ(meta("Template").toString(), "Scan A");
    EXPECT_EQ(meta("ScriptLineNumber").toLong(), 1);
    EXPECT_NEAR(meta("DetWidth").toDouble(), 10, 1e-9);
    EXPECT_TRUE(meta("IsScanned").toBool());
    EXPECT_EQ(meta("Recipe").toString(), "One 1");
    EXPECT_EQ(m_host.viewTag, "Scanned");
    // The settle wait must have happened, and its form must be gone again by the end of the run.
    EXPECT_EQ(m_waitLabels, std::vector<std::string>{"Waiting for settle time."});
    EXPECT_FALSE(capture::frmWaitRes().Loaded());
}

TEST_F(RegionRunnersTest, ACountOfNoneRunsOpenEndedUntilItsTime) {
    runOne(scanned("0"));
    // A count of 0 goes to the instrument as 9999 scans, so the controller won't finish by itself
    // in time. The 101 points at 0.1 eV make the window 10.1.
    EXPECT_EQ(starts(),
              std::vector<std::string>{"BeginScanned flags=2 scans=9999 npts=101 lowbe=80 "
                                       "ww=10.1 res=1"});
    EXPECT_EQ(m_executor.TimeEnd, m_executor.ElapseTime);
    EXPECT_EQ(m_instrument->mode, AcqModeNone) << "ended by the poll, not by the controller";
}

TEST_F(RegionRunnersTest, ASurveyAlwaysStartsOpenEndedAndEndsAtItsOwnCount) {
    runOne(survey("3"));
    ASSERT_EQ(starts().size(), 1u);
    // The row's 3 isn't sent to the controller; the executor watches the half scans and stops the
    // accumulation itself.
    EXPECT_NE(starts()[0].find("scans=9999"), std::string::npos);
    // The poll can only notice the count once it is reached, so the test gives a lower bound, and
    // an upper one that shows the run stopped far short of 9999.
    EXPECT_GE(m_instrument->halfScans, 3) << "ended by the poll at its count";
    EXPECT_LT(m_instrument->halfScans, 100);
    EXPECT_EQ(meta("Method").toString(), "Survey");
    EXPECT_EQ(m_host.viewTag, "Survey");
    EXPECT_TRUE(m_instrument->logged("DwellTime 100"));
}

TEST_F(RegionRunnersTest, AnUnscannedRowAsksForItsReadsAndRecordsItsDwell) {
    runOne(unscanned("00:15"));
    // The reads are the time divided by the dwell: 15 s at 100 ms each is 150. TotalDwell below
    // holds the same time in seconds.
    EXPECT_EQ(starts(), std::vector<std::string>{"BeginUnscanned flags=2 res=1 reads=150 cbe=285"});
    EXPECT_EQ(m_executor.TotalDwell, 15);
    EXPECT_EQ(m_instrument->scanCount, 150);
    EXPECT_EQ(meta("Method").toString(), "Unscanned");
    EXPECT_FALSE(meta("IsScanned").toBool());
    // The low end lies 64 channels of 0.1 eV below the centre, hence 285 - 6.4 = 278.6.
    EXPECT_NEAR(meta("LowBE").toDouble(), 285 - 6.4, 1e-9);
}

TEST_F(RegionRunnersTest, RefusalsNameTheirLine) {
    struct Case {
        Line line;
        const char* description;
    };
    // The three rows below each lose one required parameter by having its name changed. The value
    // stays in place, so the refusal shows that the lookup goes by name and not by position.
    Line noScans = scanned("2");
    noScans.parameters[3].first = "Count";
    Line noLbe = survey("2");
    noLbe.parameters[0].first = "Low";
    Line noDwell = unscanned("10");
    noDwell.parameters[6].first = "Dwell";
    // The numeric cases sit just outside a limit, such as -51 and 1201 for a Survey's low energy
    // or 24.9 and 250.1 for the dwell. The others hold text that is no number, or lack the
    // parameter altogether.
    for (const Case& c :
         {Case{noScans, "Could not find time/scan parameter for line 1. Run Aborted."},
          Case{scanned("ten"),
               "Scan time parameter on line 1, is not a time or a number of scans.  Run aborted."},
          Case{noLbe, "Can not find the LBE parameter on line 1.  Run aborted."},
          Case{noDwell, "Can not find the Tm/Step parameter on line 1.  Run aborted."},
          Case{scanned("2", "", "80", "10", "0"),
               "The Ev/Step parameter on line 1 must be > 0 and < = Window width.  Run Aborted"},
          Case{scanned("2", "", "80", "10", "-1"),
               "The Ev/Step parameter on line 1 must be > 0 and < = Window width.  Run Aborted"},
          Case{survey("2", "-51"),
               "The lBE parm on line 1 must be between -50 and 1200 ev.  Run Aborted"},
          Case{survey("2", "1201"),
               "The lBE parm on line 1 must be between -50 and 1200 ev.  Run Aborted"},
          Case{survey("2", "0", "0"), "The Window Width parameter on line 1 must be between "
                                      "greater than 0 ev.  Run Aborted"},
          Case{unscanned("10", "24.9"),
               "The Tm/Step parameter on line 1 must be between 25 and 250 ms.  Run Aborted"},
          Case{survey("2", "0", "20", "0.1", "250.1"),
               "The Tm/Step parameter on line 1 must be between 25 and 250 ms.  Run Aborted"},
          Case{scanned("2", "", "x80"),
               "The lbe parameter on line 1, 'x80', is not a number.  Run aborted."},
          Case{unscanned("10", "fast"),
               "The Tm/Step parameter on line 1, 'fast', is not a number.  Run aborted."}}) {
        clearBoxes();
        runOne(c.line);
        EXPECT_EQ(boxes(), std::vector<std::string>{refusal(c.description)}) << c.description;
        EXPECT_TRUE(starts().empty()) << c.description;
        // A refusal has to release the run flag too; it ends the run and doesn't merely pass over
        // the row.
        EXPECT_FALSE(capture::runState().RunInProgress);
    }
}

TEST_F(RegionRunnersTest, TheLimitsOfTheRowsAreInclusive) {
    // The counterpart of the refusals: values exactly on a limit must start. A step as wide as the
    // window (10 and 10) is allowed. Limits belong to the row type: Scanned takes a low energy of
    // 1300, while Survey stops at 1200.
    for (const Line& line :
         {survey("2", "-50"), survey("2", "1200"), scanned("2", "", "1300"),
          unscanned("10", "25", "1100"), unscanned("10", "250"), scanned("2", "", "80", "10", "10"),
          resHi("2", "0"), resHi("2", "1500"), resHi("2", "285", "1000", "0.5")}) {
        clearBoxes();
        runOne(line);
        EXPECT_TRUE(boxes().empty()) << line.funcType << " " << line.parameters[0].second;
        EXPECT_EQ(starts().size(), 1u) << line.funcType << " " << line.parameters[0].second;
    }
}

TEST_F(RegionRunnersTest, ATimeThatCannotBeReadSkipsTheRowWithItsMessage) {
    // "1::x" is taken for a time that is badly formed, unlike "ten", which is neither time nor
    // count and ends the whole run. Here only the first row is lost, and it leaves no spectrum
    // behind.
    recipe("BadTime", {scanned("1::x"), scanned("2")});
    run("BadTime");
    EXPECT_TRUE(boxShown(capture::TimeExtraCharactersMessage));
    EXPECT_EQ(starts().size(), 1u) << "the next row runs";
    EXPECT_EQ(spectra().size(), 1u);
}

TEST_F(RegionRunnersTest, HighResolutionRowsCheckTheirLimitsAndNamesWithoutCase) {
    struct Case {
        Line line;
        const char* description; // null: accepted
    };
    // Only the case of the names differs from a good row, so this one must be accepted.
    Line upperCase = resHi("2");
    upperCase.parameters[0].first = "cBe";
    upperCase.parameters[3].first = "SCANS";
    // These limits differ from the Survey ones: the window has an upper bound of 1000 eV, and
    // HiSen's low energy must lie between 0 and 1000. "12abc" shows that a count must be numeric
    // as a whole; its leading 12 isn't used.
    for (const Case& c :
         {Case{resHi("2", "1500.5"),
               "The CBE parm on line 1 must be between 0 and 1500 ev.  Run Aborted"},
          Case{resHi("2", "285", "1000.1"),
               "The Window Width parameter on line 1 must be between 0 and 1000 ev.  Run Aborted"},
          Case{resHi("2", "285", "10", "0"),
               "The Ev/Step parameter on line 1 must be > 0 and < = Window width.  Run Aborted"},
          Case{resHi("2", "285", "10", "0.1", "250.1"),
               "The Tm/Step parameter on line 1 must be between 25 and 250 ms.  Run Aborted"},
          Case{hiSen("2", "1001"),
               "The lBE parm on line 1 must be between 0 and 1000 ev.  Run Aborted"},
          Case{resHi("12abc"),
               "Scan time parameter on line 1, is not a time or a number of scans.  Run aborted."},
          Case{resHi("2", "abc"),
               "The Cbe parameter on line 1, 'abc', is not a number.  Run aborted."},
          Case{resHi("2", "285", "wide"),
               "The Wnd Width parameter on line 1, 'wide', is not a number.  Run aborted."},
          Case{upperCase, nullptr}}) {
        clearBoxes();
        runOne(c.line);
        if (c.description)
            EXPECT_EQ(boxes(), std::vector<std::string>{refusal(c.description)});
        else
            EXPECT_TRUE(boxes().empty());
        // Checks both directions: a refused row starts nothing, and the accepted one starts
        // exactly once.
        EXPECT_EQ(starts().size(), c.description ? 0u : 1u);
    }
}

TEST_F(RegionRunnersTest, ResHiSavesBeforeItStartsAndHiSenDoesNot) {
    std::vector<std::size_t> stored;
    // The hook runs at the moment of the start, so the number of stored rows tells whether the new
    // spectrum was saved before it. A count taken after the run couldn't show this.
    m_instrument->onBegin = [&](const std::string&) {
        stored.push_back(rows(*m_project, "SELECT ID FROM RawDataSets").size());
    };
    // The dwell of 100.6 ms reaches the instrument as a whole number, rounded to 101.
    runOne(resHi("2", "285", "10", "0.1", "100.6"));
    EXPECT_TRUE(m_instrument->logged("DwellTime 101"));
    EXPECT_EQ(meta("Method").toString(), "HiRes");
    // ResHi measures from the first channel to the last, 127 steps of 0.1 eV, whereas the Scanned
    // row above counts all 128 channels.
    EXPECT_NEAR(meta("DetWidth").toDouble(), 12.7, 1e-9) << "channels -64 to 63";
    // For ResHi the low end is derived, 285 - 10 / 2 = 280. For HiSen below the centre is derived
    // instead, 280 + 40 / 2 = 300.
    EXPECT_NEAR(meta("LowBE").toDouble(), 280, 1e-9);
    runOne(hiSen("2"));
    EXPECT_EQ(meta("Method").toString(), "HiSen");
    EXPECT_NEAR(meta("LowBE").toDouble(), 280, 1e-9);
    EXPECT_NEAR(meta("CenterBE").toDouble(), 300, 1e-9);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], 1u) << "ResHi saved its new spectrum before the start";
    // The count is still 1 from the ResHi run. Had HiSen saved first, it would be 2.
    EXPECT_EQ(stored[1], 1u) << "HiSen did not save the second one";
    // The log was cleared by the second run, so this is the HiSen start. It goes out open-ended
    // although the row asks for 2 scans, with 40 / 0.1 + 1 = 401 points.
    EXPECT_EQ(starts()[0], "BeginScanned flags=2 scans=9999 npts=401 lowbe=280 ww=40.1 res=1");
}

TEST_F(RegionRunnersTest, AStartThatFailsLeavesItsSpectrumMarkedFailedAndTheRunGoesOn) {
    // Two failures use up both attempts of the first row, so the third start, for the second row,
    // succeeds.
    m_instrument->failures["BeginScannedAccumulation"] = 2;
    recipe("Fails", {scanned("2"), scanned("4")});
    run("Fails");
    EXPECT_EQ(starts().size(), 3u) << "tried twice, then the next row";
    const auto all = spectra();
    ASSERT_EQ(all.size(), 2u);
    // A search from position 0 only matches at the beginning, so the comment may carry more text
    // after the mark.
    EXPECT_EQ(text(all[0].get(), "Comment")
                  .rfind("Acquisition failed: the accumulation could not be "
                         "started: Spectrometer busy/locked",
                         0),
              0u);
    EXPECT_EQ(text(all[1].get(), "Comment"), Description);
    EXPECT_FALSE(capture::runState().ScanningFlag);
    // The mark is checked in the database as well, since a comment changed only in memory would be
    // lost with the view.
    const auto stored = rows(*m_project, "SELECT comment FROM RawDataSets ORDER BY ID");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].rfind("Acquisition failed:", 0), 0u) << "stored with its mark";
}

TEST_F(RegionRunnersTest, AfterAConnectionFailureARunnerStartsNothing) {
    int32_t header = 0;
    const int32_t id = recipe("Connection", {scanned("2")});
    (void)id;
    // The runner is called directly, without run(), so the test has to open the rows and read the
    // parameters itself.
    auto rs = capture::run::OpenRecipeRows(*m_programdb, Project, "Connection", header);
    RowParameters names{}, values{};
    capture::run::ReadRowParameters(*rs, names, values);
    m_executor.InitSpectrometer();
    // Set after the spectrometer is initialised, so that it is the runner itself that meets the
    // failed connection. It must return before making a spectrum or raising the scanning flag.
    capture::runState().ConnectionFailed = true;
    m_executor.Exscnned(*rs, names, values);
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(spectra().empty());
    EXPECT_FALSE(capture::runState().ScanningFlag);
}

TEST_F(RegionRunnersTest, AnIoControlRowOffersEveryParameterAndPassesOverFailures) {
    // Aperture appears twice, so the parameters have to be offered one by one, in order, and not
    // gathered under their names. The bad value comes last and must not undo or report anything.
    recipe(
        "IO",
        {{"IOcontrol",
          "",
          {{"Aperture", "Both"}, {"Interlock", "On"}, {"Spot", "L2"}, {"Aperture", "Sideways"}}}});
    run("IO");
    EXPECT_TRUE(m_instrument->logged("Aperture 2"));
    EXPECT_TRUE(m_instrument->logged("SpotSize 7"));
    EXPECT_FALSE(m_instrument->logged("InterlockOn")) << "the interlock has no effect here";
    EXPECT_TRUE(boxes().empty()) << "the unknown aperture's error is passed over";
    EXPECT_FALSE(capture::runState().RunInProgress);
}

} // namespace
