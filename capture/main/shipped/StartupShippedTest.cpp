// MirlCapture's start-up, its keys, its state engine and the checks before a run, on the
// simulated instrument: without the configuration key only the set-up message shows; the window
// can show before the spectrometer is set idle, and its loop runs while the instrument is waited
// for; an empty Scofield table does not stop the start; the spectrometer is left idle; the
// engine's states and events compare without regard to case; bad document names refuse a run before
// anything runs.
#include "capture/globals/RegistryAccess.h"
#include "capture/main/shipped/ShippedCapture.h"
#include "capture/panel/NoticeWindows.h"
#include "common/UserDataFolder.h"

#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

namespace shippedcapture {
namespace {

// The spectrometer server's detector dwells the 100 ms that the start-up gave it.
void expectTheStartUpsDwellTime() {
    const auto controller =
        com::createInstance<ISpectrometerController>(capture::SpectrometerProgId);
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(controller->GetDetector(detector.put()), S_OK);
    LONG dwell = 0;
    EXPECT_EQ(detector->get_DwellTime(&dwell), S_OK);
    EXPECT_EQ(dwell, 100);
}

TEST_F(ShippedCapture, WithoutTheConfigurationKeyOnlyTheSetUpMessageShows) {
    RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector");
    m_window = std::make_unique<TestWindow>(
        capture::main::MoldedMain::Startup{m_shipped.programFolder(), m_projectPath.string()});
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(m_window->model().Form_Load());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "The system has not been properly set up.  Please use the MirlStartup.exe to "
              "launch this program.  This program will exit.");
    EXPECT_FALSE(model().ProgramDb());
    EXPECT_TRUE(model().CurrentProject().empty());
}

TEST_F(ShippedCapture, TheWindowShowsBeforeTheSpectrometerIsIdleAndItsLoopRunsWhileItWaits) {
    m_window = std::make_unique<TestWindow>(
        capture::main::MoldedMain::Startup{m_shipped.programFolder(), m_projectPath.string()});
    ASSERT_TRUE(model().LoadUntilShown());
    EXPECT_FALSE(model().DetPram1()) << "the spectrometer's part is still to come";
    EXPECT_TRUE(model().CurrentProject().empty());
    m_window->show();
    // What the status bar shows, seen from the window's event loop while the spectrometer is set
    // idle: its first settings wait out the aperture's pause.
    std::vector<std::string> seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const std::string text = m_window->PanelText(1) + "|" + m_window->PanelText(2);
        if (seen.empty() || seen.back() != text)
            seen.push_back(text);
    });
    look.start(5);
    model().LoadInstrument();
    look.stop();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Starting|Connecting to the spectrometer"),
              seen.end())
        << ::testing::PrintToString(seen);
    EXPECT_TRUE(model().DetPram1());
    EXPECT_EQ(m_window->PanelText(1), "Idle");
    EXPECT_EQ(m_window->PanelText(2), "");
    EXPECT_EQ(model().CurrentProject(), m_projectPath.string()) << "the project comes last";
    expectTheStartUpsDwellTime();
}

TEST_F(ShippedCapture, AnEmptyScofieldTableDoesNotStopTheStartUpAndTheInstrumentIsLeftIdle) {
    {
        auto programdb = dao::DBEngine::instance().OpenDatabase(
            common::UserProgramDatabase(m_shipped.programFolder(), "programdb.mdb").string());
        programdb->Execute("DELETE FROM scofield");
    }
    // The interface in another letter case, an empty axis value and one that is neither "1" nor
    // "0".
    const std::string key = GlobalDeclares::ConfigurationKey;
    writeValue(key, capture::stage::InterfaceTypeValue, "6k4");
    writeValue(key, "AxisY", "");
    writeValue(key, "AxisZ", "2");
    m_boxes->push(ui::Answer::Ok);
    TestWindow& window = openWindow();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "Z axis Installed state is undefined. Check Configuration");
    const capture::RegKey configuration(HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(configuration.Text("AxisY"), "0") << "an empty axis value is written";
    EXPECT_EQ(configuration.Text("AxisZ"), "2") << "an undefined one is kept";
    const capture::StageState& stage = capture::stage::stage();
    EXPECT_TRUE(stage.flgXInstalled && !stage.flgYInstalled && !stage.flgZInstalled &&
                !stage.flgRInstalled);
    EXPECT_TRUE(model().executor().glb_Motors) << "the motor controller is obtained";
    EXPECT_TRUE(model().ScofieldRows().empty());
    EXPECT_TRUE(capture::run::support::same(model().MainWindowState(), "NoScript"))
        << "no Normal recipe yet";
    EXPECT_EQ(window.PanelText(1), "Idle");
    EXPECT_FALSE(window.UserText().empty()) << "the operator's name";
    EXPECT_EQ(capture::stage::stage().strInterfaceType, "6k4");
    EXPECT_TRUE(capture::stage::stage().flgMotorsOn);
    expectTheStartUpsDwellTime();
    EXPECT_FALSE(model().executor().spectrometer);

    // The cursor read-out finds no line in an empty table and says where it is.
    model().STrack(284.6, 1200, true);
    EXPECT_EQ(window.PanelText(2), "eV:284.6 , Counts: 1200");
    EXPECT_EQ(window.PanelText(4), "");

    // F2 shows the large display; Ctrl+Alt+E leaves the grid alone.
    model().Form_KeyDown(69, 6);
    EXPECT_FALSE(window.recipePanel().spread().EditMode());
    model().Form_KeyDown(113, 0);
    EXPECT_TRUE(capture::panel::bigDisplay().Loaded());
    capture::panel::bigDisplay().Unload();
    // The menu's tools reach the command dispatcher: the large display opens and closes.
    model().RunTool("mnuBigDisp");
    EXPECT_TRUE(capture::panel::bigDisplay().Loaded());
    model().RunTool("mnuBigDisp");
    EXPECT_FALSE(capture::panel::bigDisplay().Loaded());
}

TEST_F(ShippedCapture, TheStateEngineComparesWithoutCaseAndRefusesBadNamesBeforeARun) {
    openWindow();
    // NoScript ignores a run and a scan's end; a Normal recipe chosen in the tree leads to
    // ScriptEditing.
    model().StateEng("run", com::Variant(LONG(0)));
    model().StateEng("SCANCOMPLETE");
    EXPECT_TRUE(capture::run::support::same(model().MainWindowState(), "NoScript"));
    chooseRecipe();
    EXPECT_EQ(model().MainWindowState(), "ScriptEditing");
    model().StateEng("lastrunbtn");
    EXPECT_EQ(model().MainWindowState(), "LastRunMode");
    model().StateEng("NORMALBTN");
    EXPECT_EQ(model().MainWindowState(), "ScriptEditing");
    model().StateEng("init");
    EXPECT_EQ(model().MainWindowState(), "ScriptEditing") << "a Normal recipe exists now";

    // Bad names: the message, nothing run, the names trimmed, the state unchanged.
    IDispatch* doc = model().DocumentControl().get();
    struct Case {
        const char* project;
        const char* experiment;
        const char* message;
    };
    const Case cases[] = {
        {" newproject ", "Run 1",
         "You must change the names in the capture document before continuing."},
        {"Demo", "  ", "You must enter a project and experiment name before continuing."},
        {"Demo", "Run, 2", "You may not use : ; , or \" in you Experiment names."},
        {"Demo", "Run:2", "You may not use : ; , or \" in you Experiment names."},
    };
    for (const Case& c : cases) {
        m_boxes->push(ui::Answer::Ok);
        com::putProperty(doc, "ProjectName", com::Variant(c.project));
        com::putProperty(doc, "Expname", com::Variant(c.experiment));
        button("RunBtn").click();
        ASSERT_FALSE(m_boxes->questions().empty());
        EXPECT_EQ(m_boxes->questions().back().text, c.message) << c.project << "/" << c.experiment;
        EXPECT_EQ(com::getProperty(doc, "ProjectName").toString(), vb::Trim(c.project));
        EXPECT_EQ(model().MainWindowState(), "ScriptEditing");
        EXPECT_FALSE(model().ScriptObj().inscan);
    }
    EXPECT_TRUE(documents().empty()) << "nothing was captured";

    EXPECT_EQ(capture::main::MoldedMain::MergeDocState(5, 0), 5);
    EXPECT_EQ(capture::main::MoldedMain::MergeDocState(5, -3), -1);
    EXPECT_EQ(capture::main::MoldedMain::MergeDocState(-2, 1), -1);
    EXPECT_EQ(capture::main::MoldedMain::MergeDocState(0, 1), 1);
}

} // namespace
} // namespace shippedcapture
