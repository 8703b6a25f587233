// Recipe rows whose values lie outside what the instrument can do, run from the main window's Run
// button: each is refused by the run's checks with a message that names the field (and its
// range), before anything is started: the detector reads nothing, and the project database, read
// back, holds no spectrum. A run started while the electronics are unplugged shows the notice of
// the interface's failure, and so does the control panel's X-ray box, where the accessory's own
// refusal ("Unable to set Xray gun mode to Operate") would say less.
#include "capture/main/shipped/ShippedCapture.h"
#include "capture/panel/VezoControlPanel.h"
#include "platform/forms/Forms.h"

#include <QCheckBox>
#include <QPushButton>

namespace shippedcapture {
namespace {

constexpr const char* RunError =
    "An error occured while trying to execute the current script.  The error was ";

class RecipeChecksShippedTest : public ShippedCapture {
protected:
    static Line withValue(Line line, const std::string& name, const std::string& value) {
        for (auto& [caption, text] : line.parameters)
            if (caption == name)
                text = value;
        return line;
    }
    static Line scanned(const std::string& ww, const std::string& step) {
        return {"Scanned",
                "",
                {{"LBE", "280"},
                 {"Window Width", ww},
                 {"Spot Size", "800"},
                 {"Scans/Time", "2"},
                 {"Res#", "2"},
                 {"EV/Step", step}}};
    }
    static Line unscanned(const std::string& time, const std::string& res) {
        return {"UnScanned",
                "",
                {{"CBE", "285"},
                 {"Det Width", "8"},
                 {"Spot Size", "800"},
                 {"Time", time},
                 {"Res#", res},
                 {"Ev/Chnl", "0.063"},
                 {"Tm/Step", "50"},
                 {"Scan Time", ""}}};
    }
    void addRecipes(const std::vector<std::pair<std::string, Line>>& recipes) {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        for (const auto& [name, line] : recipes)
            addRecipe(*db, Category, name, {line});
        db->Close();
    }
    void chooseAndRun(const std::string& recipe) {
        model().StateEng("NormalBtn");
        model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()),
                         com::Variant(Category), com::Variant(recipe), com::Variant(false));
        com::callMethod(model().DocumentControl().get(), "NewDoc",
                        std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                                  com::Variant(Project), com::Variant(recipe),
                                                  com::Variant("a comment")});
        formstest::child<QPushButton>(m_window->recipePanel(), "RunBtn").click();
        QApplication::processEvents();
    }
    long detectorReads() {
        const std::string reply = m_spectrometer.command("reads");
        return std::stol(reply.substr(reply.find(' ') + 1));
    }
};

TEST_F(RecipeChecksShippedTest, ValuesOutOfRangeAreRefusedNamingTheirFieldBeforeAnythingStarts) {
    struct Case {
        const char* recipe;
        Line line;
        const char* description;
    };
    const std::vector<Case> cases{
        {"Res 99", withValue(resHi("Au 4f", "2", "86", "12"), "Res#", "99"),
         "The Resolution parameter on line 1 must be between 1 and 5.  Run Aborted"},
        {"Res 0", withValue(survey("2"), "Res#", "0"),
         "The Resolution parameter on line 1 must be between 1 and 5.  Run Aborted"},
        {"Unscanned res 99", unscanned("00:05", "99"),
         "The Resolution parameter on line 1 must be between 1 and 5.  Run Aborted"},
        {"Scans -5", survey("-5"),
         "The Scans parameter on line 1 must be between 0 and 32767.  Run Aborted"},
        {"Scans 40000", resHi("Au 4f", "40000", "86", "12"),
         "The Scans parameter on line 1 must be between 0 and 32767.  Run Aborted"},
        {"Time -5", unscanned("-5", "2"),
         "The Time parameter on line 1 must be between 0 and 32767.  Run Aborted"},
        {"Wide window", scanned("1e8", "1e-4"),
         "The Window Width and Ev/Step parameters on line 1 give more than 65535 points in one "
         "spectrum.  Run Aborted"},
        {"Fine step", withValue(resHi("Au 4f", "2", "500", "1000"), "Ev/Step", "0.01"),
         "The Window Width and Ev/Step parameters on line 1 give more than 65535 points in one "
         "spectrum.  Run Aborted"},
        {"Overflow", resHi("Au 4f", "2", "1e400", "12"),
         "The Cbe parameter on line 1, '1e400', is beyond the range of numbers.  Run aborted."},
        {"Overflowing scans", survey("1e400"),
         "The Scans parameter on line 1 must be between 0 and 32767.  Run Aborted"},
    };
    std::vector<std::pair<std::string, Line>> recipes;
    for (const Case& c : cases)
        recipes.emplace_back(c.recipe, c.line);
    addRecipes(recipes);
    openWindow();
    const long readsBefore = detectorReads();
    for (const Case& c : cases) {
        m_boxes->push(ui::Answer::Ok);
        const std::size_t asked = m_boxes->questions().size();
        chooseAndRun(c.recipe);
        ASSERT_EQ(m_boxes->questions().size(), asked + 1) << c.recipe;
        EXPECT_EQ(m_boxes->questions().back().text, RunError + std::string(c.description))
            << c.recipe;
        expectEndedCleanly();
    }
    keepPicture(*m_window, "capture_refused_recipe");
    // Each run's new controller asks the electronics once who they are; no accumulation read.
    EXPECT_LE(detectorReads() - readsBefore, long(cases.size())) << "no accumulation ran";
    for (const std::string& document : documents())
        EXPECT_EQ(document.substr(document.find('|')), "|0") << document;

    // The refused recipe stays the working copy; the next start shows no box for it.
    m_boxes->push(ui::Answer::Ok);
    chooseAndRun("Wide window");
    const std::size_t asked = m_boxes->questions().size();
    m_window.reset();
    capture::ReleaseControllers();
    formstest::deleteDeferred();
    openWindow();
    EXPECT_EQ(m_boxes->questions().size(), asked) << m_boxes->questions().back().text;
    EXPECT_EQ(model().MainWindowState(), "ScriptEditing");
}

TEST_F(RecipeChecksShippedTest, ARunWithTheElectronicsUnpluggedShowsTheInterfaceNotice) {
    openWindow();
    chooseRecipe();
    m_spectrometer.command("unplug");
    formstest::child<QPushButton>(m_window->recipePanel(), "RunBtn").click();
    QApplication::processEvents();
    m_spectrometer.command("plug");
    // The interface notice, and no message of a single accessory's refusal.
    ASSERT_EQ(m_modals.size(), 1u);
    EXPECT_EQ(m_modals[0], "frmUSBFailure \"VEZO Control Failure - WARNING!\"");
    m_modals.clear();
    for (const auto& q : m_boxes->questions())
        EXPECT_EQ(q.text.find("Unable to set"), std::string::npos) << q.text;
    EXPECT_TRUE(documents().empty()) << "nothing was captured";
    expectEndedCleanly();
}

TEST_F(RecipeChecksShippedTest, TheControlPanelsXRayBoxWithTheElectronicsUnpluggedShowsTheNotice) {
    openWindow();
    model().RunTool("mnuVezoCntPnl");
    QApplication::processEvents();
    QWidget* panel = forms::Forms::find(capture::panel::frmVezoControlPnl::Name);
    ASSERT_TRUE(panel);
    QCheckBox& operate = formstest::child<QCheckBox>(*panel, "chkXrayOperate");
    operate.click(); // connected: the source operates, nothing is said
    QApplication::processEvents();
    EXPECT_TRUE(m_modals.empty());
    EXPECT_TRUE(m_boxes->questions().empty());

    m_spectrometer.command("unplug");
    operate.click();
    QApplication::processEvents();
    m_spectrometer.command("plug");
    ASSERT_EQ(m_modals.size(), 1u) << "the interface notice, not the accessory's refusal";
    EXPECT_EQ(m_modals[0], "frmUSBFailure \"VEZO Control Failure - WARNING!\"");
    m_modals.clear();
    EXPECT_TRUE(m_boxes->questions().empty())
        << (m_boxes->questions().empty() ? "" : m_boxes->questions()[0].text);
    EXPECT_TRUE(capture::panel::ControlPanel().iIfaceFail());
    model().RunTool("mnuVezoCntPnl");
    QApplication::processEvents();
}

} // namespace
} // namespace shippedcapture
