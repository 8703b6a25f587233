// Row settings and instrument rows: the spot, aperture, flood-gun and ion-gun settings with their
// texts, their refusals during an accumulation and their interface failures; DoFunc's names; the
// control panel's spot list; the iosystem and Neutralizer rows of the run loop.
#include "capture/run/ExecutorRows.h"
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;

class RowSettingsTest : public ExecutorTest {
protected:
    RowSettingsTest() {
        recipe("Row", {scanned("2")});
        int32_t header = 0;
        m_rows = capture::run::OpenRecipeRows(*m_programdb, Project, "Row", header);
        m_executor.InitSpectrometer();
    }
    dao::Recordset& rs() { return *m_rows; }
    // What was set since the last call; the starts and aborts of accumulations left out, and
    // with endOfRun the gun's abort with which the end of a run gives the controller up.
    std::vector<std::string> settings(bool endOfRun = false) {
        std::vector<std::string> lines;
        for (const std::string& line : m_instrument->log)
            if (line.rfind("BeginScanned", 0) != 0 && line.rfind("BeginUnscanned", 0) != 0 &&
                line != "Abort" && !(endOfRun && line == "AbortEtch"))
                lines.push_back(line);
        m_instrument->log.clear();
        return lines;
    }
    std::shared_ptr<dao::Recordset> m_rows;
    RowParameters m_names{}, m_values{};
};

TEST_F(RowSettingsTest, SpotTextsSelectTheirSettingCode) {
    struct Case {
        const char* text;
        int code; // -1: the invalid-spot box
    };
    for (const Case& c :
         {Case{"XRayOff", 0}, Case{"off", 0}, Case{"xray100", 1}, Case{"150", 1}, Case{"250", 2},
          Case{"200", 2}, Case{"500", 3}, Case{"800", 4}, Case{"50", 5}, Case{"1", 6},
          Case{"L2", 7}, Case{"2", 7}, Case{"XRayL3", 8}, Case{"450", -1}, Case{"1000", -1}}) {
        clearBoxes();
        m_executor.SetXray(rs(), c.text);
        if (c.code < 0) {
            EXPECT_EQ(boxes(), std::vector<std::string>{std::string("The spot size of '") + c.text +
                                                        "' is invalid"});
            EXPECT_TRUE(settings().empty()) << c.text;
        } else {
            EXPECT_EQ(settings(), std::vector<std::string>{"SpotSize " + std::to_string(c.code)})
                << c.text;
        }
    }
}

TEST_F(RowSettingsTest, ApertureTextsAndTheirRefusal) {
    for (const auto& [text, code] : std::vector<std::pair<std::string, int>>{
             {"off", 0}, {"None", 0}, {"1", 1}, {"one", 1}, {"2", 2}, {"Both", 2}, {"fixed", 2}}) {
        m_executor.SetAperture(rs(), text);
        EXPECT_EQ(settings(), std::vector<std::string>{"Aperture " + std::to_string(code)}) << text;
    }
    try {
        m_executor.SetAperture(rs(), "0");
        FAIL() << "0 is no aperture";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), capture::run::errBadValue);
        EXPECT_EQ(e.description(), "The Aperture setting, '0' on line 1 is not recognized.");
    }
}

TEST_F(RowSettingsTest, SettingsAreRefusedWhileARegionAccumulates) {
    capture::runState().ScanningFlag = true;
    const auto refused = [&](const std::function<void()>& setting, const std::string& description) {
        try {
            setting();
            ADD_FAILURE() << "not refused: " << description;
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), capture::run::errMissingScans);
            EXPECT_EQ(e.description(), description);
        }
    };
    const std::string busy =
        " can not performed.  This is due a scan that is currently in process.";
    refused([&] { m_executor.SetXray(rs(), "800"); }, "The set xray function on line1" + busy);
    refused([&] { m_executor.SetAperture(rs(), "Both"); },
            "The set aperture function on line1" + busy);
    refused([&] { m_executor.setFloodGun(com::Variant("ON")); },
            "The set flood gun function on line" + busy);
    m_executor.setIONGun(com::Variant(true));
    EXPECT_TRUE(settings().empty()) << "the ion gun is left alone, silently";
    capture::runState().ScanningFlag = false;
}

TEST_F(RowSettingsTest, TheFloodGunSwitchesOnlyForTextsThatSaySo) {
    struct Case {
        com::Variant state;
        const char* logged; // null: nothing switched
    };
    for (const Case& c :
         {Case{com::Variant("OFF"), "GunOn False"}, Case{com::Variant("false"), "GunOn False"},
          Case{com::Variant(false), "GunOn False"}, Case{com::Variant("ON"), "GunOn True"},
          Case{com::Variant("True"), "GunOn True"}, Case{com::Variant("1"), "GunOn True"},
          Case{com::Variant("Flood it"), nullptr}}) {
        clearBoxes();
        m_executor.setFloodGun(c.state);
        if (c.logged) {
            EXPECT_EQ(settings(), std::vector<std::string>{c.logged});
            EXPECT_TRUE(boxes().empty());
        } else {
            EXPECT_TRUE(settings().empty());
            EXPECT_EQ(boxes().size(), 1u);
        }
        EXPECT_FALSE(m_executor.spectrometer) << "the flood gun's controller is given up";
        EXPECT_FALSE(m_executor.floodgun);
    }
}

TEST_F(RowSettingsTest, AFailingSettingIsAnInterfaceFailure) {
    m_instrument->failures["SpotSize"] = 1;
    m_executor.SetXray(rs(), "800");
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 1);
    EXPECT_TRUE(capture::runState().ConnectionFailed);
}

TEST_F(RowSettingsTest, DoFuncDispatchesByNameAndAnEtchWithoutRotationRuns) {
    for (const char* name : {"Motor x", "Res#", "Something"})
        m_executor.DoFunc(rs(), name, "5", m_names, m_values);
    EXPECT_TRUE(settings().empty());
    m_executor.DoFunc(rs(), "SS", "L1", m_names, m_values);
    m_executor.DoFunc(rs(), "ION Gun", "True", m_names, m_values);
    EXPECT_EQ(settings(), (std::vector<std::string>{"SpotSize 6", "IsEtching True"}));
    m_executor.DoFunc(rs(), "Etch Time", "00:00:03", m_names, m_values);
    const auto etch = settings();
    EXPECT_NE(std::find(etch.begin(), etch.end(), "BeginEtch"), etch.end())
        << "no Rotation parameter: an etch without turning";
    EXPECT_EQ(etch.back(), "AbortEtch");
}

TEST_F(RowSettingsTest, TheFirstOfTwoEqualNamesIsFoundWithoutCase) {
    RowParameters names{};
    names[3] = "Spot";
    names[7] = "SPOT";
    EXPECT_EQ(Executor::GetParmIndex(names, "spot"), 3);
    EXPECT_EQ(Executor::GetParmIndex(names, "Res#"), 0);
}

TEST_F(RowSettingsTest, TheControlPanelsSpotListHasItsOwnTable) {
    for (const auto& [text, index] : std::vector<std::pair<std::string, int>>{
             {"50", 5}, {"150", 1}, {"300", 2}, {"450", 3}, {"1000", 4}, {"L3", 8}, {"off", 0}}) {
        clearBoxes();
        EXPECT_EQ(Executor::SpotListIndex(text), index) << text;
        EXPECT_TRUE(boxes().empty()) << text;
    }
    EXPECT_EQ(Executor::SpotListIndex("200"), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"No match was found.  Spot was set to Off"});
}

// ----- instrument rows of the run loop

TEST_F(RowSettingsTest, AnIoSystemRowSetsApertureXRaysAndInterlock) {
    struct Case {
        const char* aperture;
        const char* xrays;
        const char* interlock;
        std::vector<std::string> logged;
    };
    for (const Case& c :
         {Case{"Both", "stand-by", "On", {"Aperture 2", "XRayActive False", "InterlockOn True"}},
          Case{"Fixed", "Operate", "OFF", {"Aperture 1", "XRayActive True", "InterlockOn False"}},
          Case{"one", "STANDBY", "maybe", {"Aperture 1", "XRayActive False"}},
          Case{"1", "OPERATED", "", {"Aperture 2"}}, Case{"2", "", "", {"Aperture 1"}},
          Case{"None", "", "", {"Aperture 0"}}}) {
        static int n = 0;
        const std::string name = "System " + std::to_string(++n);
        recipe(name,
               {{"iosystem",
                 "",
                 {{"Aperture", c.aperture}, {"X-Ray", c.xrays}, {"Interlock", c.interlock}}}});
        m_instrument->log.clear();
        run(name);
        EXPECT_EQ(settings(true), c.logged) << c.aperture << " " << c.xrays;
    }
}

TEST_F(RowSettingsTest, ANeutralizerRowSwitchesTheFloodGunAndGivesItBack) {
    recipe("Flood", {{"Neutralizer", "", {{"Flood Gun", "continuous"}}},
                     {"Neutralizer", "", {{"Flood Gun", "sometimes"}}},
                     {"Neutralizer", "", {{"Flood Gun", "Off"}}}});
    m_instrument->log.clear();
    run("Flood");
    EXPECT_EQ(settings(true), (std::vector<std::string>{"GunOn True", "GunOn False"}));
    EXPECT_FALSE(m_executor.floodgun);
}

TEST_F(RowSettingsTest, AnInstrumentRowThatLosesTheConnectionEndsTheRunAndLeavesNothingRunning) {
    recipe("Lose", {{"iosystem", "", {{"Aperture", "Both"}}}, scanned("2")});
    m_instrument->failures["Aperture"] = 1;
    run("Lose");
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 1);
    EXPECT_TRUE(starts().empty());
    const capture::RunState& state = capture::runState();
    EXPECT_FALSE(state.RunInProgress) << "the run is not left marked running";
    EXPECT_EQ(m_host.status[1], "Idle");
    EXPECT_EQ(m_host.events, std::vector<std::string>{"ScanComplete"});
}

} // namespace
