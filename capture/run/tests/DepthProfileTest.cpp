// The depth profile runner: the regions of a template acquired cycle by cycle with an etch
// between two cycles, each spectrum carrying its group, cycle, cumulative etch time and colour
// and an area peak with its overlays; the list's state kept in the project database (the etch
// time counting only etching that ran); a stop at the end of the scan finishing the cycle first.
#include "capture/run/tests/ExecutorFixture.h"

#include <cmath>

namespace {

using namespace runtest;

class DepthProfileTest : public ExecutorTest {
protected:
    struct Region {
        std::string name;
        bool scanned;
        std::string cbe, ww, scans, res, step;
    };
    void regions(const std::string& table, const std::vector<Region>& list) {
        auto rs = m_project->OpenRecordset("tblDepthProfile", dao::dbOpenTable);
        for (const Region& r : list) {
            rs->AddNew();
            auto f = rs->Fields();
            f("tableName")->SetValue(com::Variant(table));
            f("RegionName")->SetValue(com::Variant(r.name));
            f("ScanType")->SetValue(com::Variant(r.scanned));
            f("CBE")->SetValue(com::Variant(r.cbe));
            f("WW")->SetValue(com::Variant(r.ww));
            f("Scans/Time")->SetValue(com::Variant(r.scans));
            f("RES")->SetValue(com::Variant(r.res));
            f("EV/Step")->SetValue(com::Variant(r.step));
            rs->Update();
        }
    }
    static Line profile(const std::string& table, const std::string& cycles,
                        const std::string& etch = "0:05") {
        return {"Depth Profile",
                table,
                {{"Spot Size", "800"},
                 {"Res#", "2"},
                 {"Etch", etch},
                 {"Flood Gun", "On"},
                 {"Cycles", cycles},
                 {"Rotate", "No"}}};
    }
    // Each region's cycles acquired and cumulative etch time in seconds: "3|10".
    std::vector<std::string> listState(const std::string& table) {
        std::vector<std::string> state;
        auto rs = m_project->OpenRecordset("tblDepthProfile", dao::dbOpenTable);
        for (; !rs->Eof(); rs->MoveNext()) {
            if (rs->Fields()("tableName")->Value().toString() != table)
                continue;
            const double seconds = rs->Fields()("etchtime")->Value().toDouble() * 86400;
            state.push_back(rs->Fields()("Cycle")->Value().toString() + "|" +
                            std::to_string(std::lround(seconds)));
        }
        return state;
    }
    void twoRegions() {
        regions("Oxide", {{"O 1s", true, "531", "10", "2", "2", "0.1"},
                          {"Si 2p", false, "99", "", "0:02", "3", ""}});
    }
};

TEST_F(DepthProfileTest, CyclesOfRegionsWithEtchesBetweenCarryTheirDepthMetadata) {
    twoRegions();
    recipe("Profile", {profile("Oxide", "3")});
    run("Profile");
    const auto all = spectra();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(m_instrument->count("BeginEtch"), 2) << "between cycles, none after the last";
    for (std::size_t i = 0; i < all.size(); ++i) {
        IDispatch* s = all[i].get();
        const LONG cycle = LONG(i / 2 + 1);
        EXPECT_EQ(com::getProperty(s, "Cycle").toLong(), cycle) << i;
        EXPECT_EQ(com::getProperty(s, "GroupID").toLong(), 1001) << i;
        EXPECT_EQ(text(s, "Region"), i % 2 ? "Si 2p" : "O 1s") << i;
        EXPECT_EQ(text(s, "Method"), "Depth Profile");
        const auto peaks =
            capture::run::support::objectOf(com::getProperty(s, "CompositionGroups"));
        EXPECT_EQ(com::getProperty(peaks.get(), "Count").toLong(), 1) << "the area peak's group";
    }
    EXPECT_NEAR(com::getProperty(all[2].get(), "DetWidth").toDouble(), 12.7, 1e-9);
    EXPECT_EQ(listState("Oxide"), (std::vector<std::string>{"3|10", "3|10"}));
    EXPECT_EQ(m_instrument->log.back(), "GunOn False") << "the flood gun goes off at the end";
    EXPECT_TRUE(m_instrument->logged("GunOn True"));
    EXPECT_FALSE(capture::runState().DepthProfileActive);
    EXPECT_EQ(rows(*m_project, "SELECT ID FROM RawDataSets").size(), 6u);
}

TEST_F(DepthProfileTest, SeventeenRegionsRunWithTheirColoursRepeating) {
    std::vector<Region> many;
    for (int i = 0; i < 17; ++i)
        many.push_back(
            {"R" + std::to_string(i), true, std::to_string(100 + 10 * i), "4", "2", "1", "0.5"});
    regions("Many", many);
    recipe("Many", {profile("Many", "1")});
    run("Many");
    EXPECT_EQ(spectra().size(), 17u);
    const auto colors = rows(*m_project, "SELECT Color FROM tblDepthProfile WHERE tableName = "
                                         "'Many' ORDER BY ID");
    ASSERT_EQ(colors.size(), 17u);
    EXPECT_EQ(colors[16], colors[0]);
    EXPECT_EQ(colors[1], std::to_string(128 << 16));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DepthProfileTest, AStopAtTheEndOfTheScanFinishesTheCycleAndEtchesNoMore) {
    twoRegions();
    recipe("Stopped", {profile("Oxide", "5"), scanned("2")});
    int begun = 0;
    m_instrument->onBegin = [&](const std::string&) {
        if (++begun == 3) { // the first region of cycle 2
            capture::runState().StopRequestFlag = true;
            capture::runState().StopAfterCycle = capture::runState().DepthProfileActive;
        }
    };
    run("Stopped");
    EXPECT_EQ(spectra().size(), 4u) << "cycle 2 completes";
    EXPECT_EQ(m_instrument->count("BeginEtch"), 1);
    EXPECT_EQ(listState("Oxide"), (std::vector<std::string>{"2|5", "2|5"}))
        << "the etch time counts the one etch that ran";
    EXPECT_EQ(m_instrument->log.back(), "GunOn False");
    EXPECT_FALSE(capture::runState().DepthProfileActive);
    EXPECT_FALSE(capture::runState().StopAfterCycle);
}

TEST_F(DepthProfileTest, AnImmediateAbortSkipsTheRestOfTheCycle) {
    twoRegions();
    recipe("Aborted", {profile("Oxide", "3")});
    bool begun = false, aborted = false;
    m_instrument->onBegin = [&](const std::string&) { begun = true; };
    m_host.onDoEvents = [&] {
        if (begun && !aborted) { // the abort button during the first region
            aborted = true;
            capture::runState().StopRequestFlag = true;
            m_host.StateEng("ScanComplete");
        }
    };
    run("Aborted");
    EXPECT_EQ(spectra().size(), 1u);
    EXPECT_EQ(m_instrument->count("BeginEtch"), 0);
}

TEST_F(DepthProfileTest, ARowWithoutCyclesOrWithABadRegionIsRefused) {
    twoRegions();
    Line noCycles = profile("Oxide", "3");
    noCycles.parameters[4].first = "Loops";
    recipe("NoCycles", {noCycles});
    run("NoCycles");
    EXPECT_TRUE(
        boxShown("An error occured while trying to execute the current script.  The error was "
                 "Can not find the Cycles parameter on line 1.  Run aborted."));
    regions("BadRes", {{"X", true, "100", "4", "2", "6", "0.5"}});
    recipe("BadRes", {profile("BadRes", "2")});
    clearBoxes();
    run("BadRes");
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"An error occured while trying to execute the current "
                                       "script.  The error was The resolution number is "
                                       "invalid"});
    EXPECT_FALSE(capture::runState().DepthProfileActive);
}

} // namespace
