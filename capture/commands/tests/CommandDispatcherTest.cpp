// The menu and tool commands: tool names to commands without regard to case, band openers doing
// nothing, the command error message with the error's standard text, the refusals, the panel
// toggles with their check marks, the recipe kinds of the tabs.
#include "capture/commands/CommandDispatcher.h"

#include "capture/globals/RunState.h"
#include "capture/recipe/VezoScript.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace capture::commands;

class FakeHost : public CommandHost {
public:
    std::vector<std::string> calls;
    std::set<std::string> loaded;
    std::string project;
    bool treeRows = false;
    bool scanList = true;
    int32_t tab = 1;
    std::function<void()> failing; // run by every recorded call when set
    capture::recipe::VezoScript script;

    void call(const std::string& what) {
        calls.push_back(what);
        if (failing)
            failing();
    }
    std::string CurrentProjectPath() const override { return project; }
    std::shared_ptr<dao::Database> ProjectDb() const override { return nullptr; }
    bool ProjectTreeHasRowSet() const override { return treeRows; }
    capture::recipe::VezoScript& Script() override { return script; }
    int32_t SelectedScriptTab() const override { return tab; }
    std::filesystem::path ProgramFolder() const override { return "/nowhere"; }
    void SetToolChecked(const std::string& tool, bool checked) override {
        calls.push_back("Checked " + tool + (checked ? " True" : " False"));
    }
    void ShowExportForm() override { call("ShowExportForm"); }
    void ReinitializeSpectrometerSilently() override { call("ReinitializeSpectrometerSilently"); }
    void ShowSignatureForm() override { call("ShowSignatureForm"); }
    void RunSetupModule() override { call("RunSetupModule"); }
    void EditScofield() override { call("EditScofield"); }
    void ShowConfigurationEditor() override { call("ShowConfigurationEditor"); }
    void WriteConfigurationDefaults() override { call("WriteConfigurationDefaults"); }
    bool ScanListVisible() const override { return scanList; }
    void SetScanListVisible(bool visible) override {
        scanList = visible;
        call(std::string("ScanList ") + (visible ? "True" : "False"));
    }
    void RecomputeLayout() override { call("RecomputeLayout"); }
    void ShowPrinterSetup() override { call("ShowPrinterSetup"); }
    void PrintRecipeGrid(const std::string& name) override { call("PrintRecipeGrid " + name); }
    void CloseMainWindow() override { call("CloseMainWindow"); }
    void ShowImportDialog() override { call("ShowImportDialog"); }
    bool AddNewRecipe() override {
        call("AddNewRecipe");
        return true;
    }
    void ShowAboutBox() override { call("ShowAboutBox"); }
    std::string DocumentProjectName() const override { return {}; }
    void CloseDocument() override { call("CloseDocument"); }
    void NewDocument(const std::string& database, const std::string& category,
                     const std::string& experiment, const std::string& comment) override {
        call("NewDocument " + database + "|" + category + "|" + experiment + "|" + comment);
    }
    bool IsFormLoaded(const std::string& form) const override { return loaded.count(form) > 0; }
    void ShowPanel(const std::string& form) override {
        loaded.insert(form);
        call("ShowPanel " + form);
    }
    void UnloadPanel(const std::string& form) override {
        loaded.erase(form);
        call("UnloadPanel " + form);
    }
    void OpenProjectDatabase() override { call("OpenProjectDatabase"); }
    void ReopenRecent(int32_t identifier) override {
        call("ReopenRecent " + std::to_string(identifier));
    }
    void CloseProjectDatabase() override { call("CloseProjectDatabase"); }
    void NewProjectDatabase() override { call("NewProjectDatabase"); }
    void RequestBackup() override { call("RequestBackup"); }
    void RequestCompaction() override { call("RequestCompaction"); }
};

class CommandDispatcherTest : public ::testing::Test {
protected:
    CommandDispatcherTest() : m_previous(ui::setService(m_boxes)) {}
    ~CommandDispatcherTest() override { ui::setService(m_previous); }

    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }

    capture::ScopedRunState m_runState;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previous;
    FakeHost m_host;
    AnalysisHandOver m_analysis{"/nowhere", nullptr};
    CommandDispatcher m_dispatcher{m_host, m_analysis};
};

TEST_F(CommandDispatcherTest, ToolNamesInAnyCaseRunTheirCommandsAndBandOpenersNothing) {
    struct Case {
        Tool tool;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {{"mnuExport"}, {"ShowExportForm", "ReinitializeSpectrometerSilently"}},
        {{"MNUSIGNATURE"}, {"ShowSignatureForm"}},
        {{"mnuSetup"}, {"RunSetupModule"}},
        {{"mnuscofield"}, {"EditScofield"}},
        {{"mnuBackup"}, {"RequestBackup"}},
        {{"mnuPref"}, {"ShowConfigurationEditor"}},
        {{"mnuCompact"}, {"RequestCompaction"}},
        {{"mnuNewDb"}, {"NewProjectDatabase"}}, // the bar's spelling
        {{"printsetup"}, {"ShowPrinterSetup"}},
        {{"printpreview"}, {"PrintRecipeGrid "}},
        {{"MMExit"}, {"CloseMainWindow"}},
        {{"close"}, {"CloseProjectDatabase"}},
        {{"FMOpen"}, {"OpenProjectDatabase"}},
        {{"Mnu1", 11}, {"ReopenRecent 11"}},
        {{"mnu5", 16}, {"ReopenRecent 16"}},
        {{"mnuRevNbr"}, {"ShowAboutBox"}}, // the bar's spelling
        {{"mnuScanList"}, {"ScanList False", "Checked mnuScanList False", "RecomputeLayout"}},
        {{"mnuScanList"}, {"ScanList True", "Checked mnuScanList True", "RecomputeLayout"}},
    };
    for (const Case& c : cases) {
        m_host.calls.clear();
        EXPECT_TRUE(m_dispatcher.Dispatch(c.tool)) << c.tool.name;
        EXPECT_EQ(m_host.calls, c.calls) << c.tool.name;
    }
    m_host.calls.clear();
    for (const char* opener :
         {"new", "MMFile", "mnuView", "mnuSettings", "MmuHelp", "mnuLimitsMonitor", "Mnu6", ""})
        EXPECT_FALSE(m_dispatcher.Dispatch({opener})) << opener;
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CommandDispatcherTest, AFailingCommandShowsTheStandardTextOfItsNumberAndStops) {
    m_host.failing = [] { throw vb::Error(vb::errObjectNotSet, "the component's own words"); };
    m_dispatcher.Dispatch({"mnuExport"});
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"ShowExportForm"})
        << "the command ends at its error";
    EXPECT_EQ(boxes(),
              std::vector<std::string>{std::string(CommandErrorStart) +
                                       vb::errorText(vb::errObjectNotSet) + CommandErrorEnd});
    // The import dialog's errors are ignored.
    m_host.treeRows = true;
    m_dispatcher.Dispatch({"GetRemote"});
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(CommandDispatcherTest, RecipeCommandsNeedAnOpenProjectAndRegistryDefaultsAQuestion) {
    for (const char* tool : {"Newrecipe", "GetRemote"}) {
        m_dispatcher.Dispatch({tool});
        EXPECT_EQ(boxes().back(), NoProjectOpen) << tool;
    }
    EXPECT_TRUE(m_host.calls.empty());
    m_host.treeRows = true;
    m_dispatcher.Dispatch({"newrecipe"});
    m_dispatcher.Dispatch({"getremote"});
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"AddNewRecipe", "ShowImportDialog"}));

    m_host.calls.clear();
    m_boxes->push(ui::Answer::No);
    m_dispatcher.Dispatch({"mnuRegister"});
    EXPECT_TRUE(m_host.calls.empty());
    m_boxes->push(ui::Answer::Yes);
    m_dispatcher.Dispatch({"mnuRegister"});
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"WriteConfigurationDefaults"});
    EXPECT_EQ(boxes().back(), RegistryDefaultsQuestion);
}

TEST_F(CommandDispatcherTest, TheControlPanelWaitsForTheScanOtherPanelsDoNot) {
    capture::runState().ScanningFlag = true;
    m_dispatcher.Dispatch({"mnuVezoCntPnl"});
    EXPECT_EQ(boxes(), std::vector<std::string>{ControlPanelOpenRefusal});
    EXPECT_FALSE(m_host.IsFormLoaded("frmVezoControlPnl"));
    for (const char* tool : {"mnuMotionPnl", "mnuBigDisp"})
        m_dispatcher.Dispatch({tool});
    EXPECT_EQ(m_host.calls,
              (std::vector<std::string>{"ShowPanel frmMotion", "Checked mnuMotionPnl True",
                                        "ShowPanel BigDisplay", "Checked mnuBigDisp True"}));
    capture::runState().ScanningFlag = false;
    m_host.calls.clear();
    m_dispatcher.Dispatch({"mnuVezoCntPnl"});
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"ShowPanel frmVezoControlPnl",
                                                      "Checked mnuVezoCntPnl True"}));
    capture::runState().ScanningFlag = true;
    m_host.calls.clear();
    m_dispatcher.Dispatch({"mnuVezoCntPnl"});
    EXPECT_EQ(boxes().back(), ControlPanelCloseRefusal);
    EXPECT_TRUE(m_host.calls.empty()) << "it stays open, its mark set";
    m_dispatcher.Dispatch({"MNUMOTIONPNL"});
    EXPECT_EQ(m_host.calls,
              (std::vector<std::string>{"UnloadPanel frmMotion", "Checked MNUMOTIONPNL False"}));
}

TEST_F(CommandDispatcherTest, TheTabsGiveTheRecipeKindAndAQuickRecipeIsNotSaved) {
    EXPECT_EQ(capture::recipe::KindOfTab(1), "Normal");
    EXPECT_EQ(capture::recipe::KindOfTab(2), "Last Run");
    EXPECT_EQ(capture::recipe::KindOfTab(3), "Quick");
    EXPECT_EQ(capture::recipe::KindOfTab(0), "Normal");
    EXPECT_EQ(capture::recipe::KindOfTab(4), "Normal");
    m_host.tab = 3;
    for (const char* tool : {"save", "toolsave"}) {
        m_dispatcher.Dispatch({tool});
        EXPECT_EQ(boxes().back(), NoQuickSave) << tool;
    }
    // The quick recipe needs an open project database: the command error message.
    m_dispatcher.Dispatch({"mnuAQuick"});
    EXPECT_EQ(boxes().back(), std::string(CommandErrorStart) + vb::errorText(vb::errObjectNotSet) +
                                  CommandErrorEnd);
    EXPECT_TRUE(m_host.calls.empty());
}

} // namespace
