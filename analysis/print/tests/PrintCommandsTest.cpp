#include "analysis/print/PrintCommands.h"

#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using namespace analysis;

namespace {

// Records what the commands do to the viewer controls.
class FakeHost : public PrintHost {
public:
    std::vector<std::string> calls;
    bool cursor = true;
    int16_t page = AreasPage;
    GroupFits fits;
    int32_t scanRows = 0;
    bool failCapture = false;
    bool hookAvailable = true;
    bool compositionChosen = true;
    std::optional<bool> peakPreselected;
    std::optional<TemplateChoice> templateAnswer;
    std::pair<std::string, std::string> templateAsked;

    bool CursorVisible() override { return cursor; }
    void SetCursorVisible(bool visible) override {
        cursor = visible;
        calls.push_back(visible ? "cursor on" : "cursor off");
    }
    void ApplyChartSpecialSetting(int32_t role) override {
        calls.push_back("look " + std::to_string(role));
    }
    void Repaint() override { calls.push_back("repaint"); }
    void RefreshTitleAndFooter() override { calls.push_back("title"); }
    GroupFits CurrentGroupFits() override { return fits; }
    void WriteChartPicture(const std::filesystem::path& path) override {
        std::ofstream(path) << "chart";
        calls.push_back("chart file");
    }
    int32_t NumRowsScanlist() override { return scanRows; }
    void ChangeScanlist(int32_t col, int32_t row) override {
        calls.push_back("scan " + std::to_string(col) + "," + std::to_string(row));
    }
    int16_t TablePage() override { return page; }
    void SetTablePage(int16_t p) override {
        page = p;
        calls.push_back("page " + std::to_string(p));
    }
    void WriteTableWorkbook(const std::filesystem::path& path) override {
        std::ofstream(path) << "book";
        calls.push_back("table file");
    }
    ReportEntry CaptureRegion() override {
        if (failCapture)
            throw std::runtime_error("no chart");
        calls.push_back("capture page " + std::to_string(page));
        return ReportEntry{"title", "", {}, "Composition", {}};
    }
    bool ChooseCompositionTable(bool peakTable) override {
        peakPreselected = peakTable;
        return compositionChosen;
    }
    TemplateChoice ChooseTemplate(const std::string& name, const std::string& folder) override {
        templateAsked = {name, folder};
        return templateAnswer.value_or(TemplateChoice{name, folder});
    }
    std::unique_ptr<PrintHook> CreatePrintHook() override;
};

class RecordingHook : public PrintHook {
public:
    void Run(PrintHost& host) override { static_cast<FakeHost&>(host).calls.push_back("run"); }
};

std::unique_ptr<PrintHook> FakeHost::CreatePrintHook() {
    if (!hookAvailable)
        return nullptr;
    return std::make_unique<RecordingHook>();
}

class RecordingOutput : public ReportOutput {
public:
    std::vector<std::pair<size_t, bool>> outputs; // entries, preview
    ReportLayout lastLayout;
    void output(const std::vector<ReportEntry>& entries, const ReportLayout& layout,
                bool preview) override {
        outputs.emplace_back(entries.size(), preview);
        lastLayout = layout;
    }
};

// A message box that notes its text and calls back while it is shown.
class RecordingBox : public ui::ScriptedMessageService {
public:
    explicit RecordingBox(std::function<void()> whileShown) : m_whileShown(std::move(whileShown)) {}
    ui::Answer ask(const ui::Question& question) override {
        texts.push_back(question.text);
        m_whileShown();
        return ui::ScriptedMessageService::ask(question);
    }
    std::vector<std::string> texts;

private:
    std::function<void()> m_whileShown;
};

class PrintCommandsTest : public ::testing::Test {
protected:
    testsupport::ScopedRegistry registry;
    testsupport::TempDir folder;
    std::shared_ptr<ui::ScriptedMessageService> messages =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scopedMessages{messages};
    FakeHost host;
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    PrintCommands commands{host, folder.path(), output};
    std::map<int, std::string> status;

    void SetUp() override {
        commands.SetStatusListener(
            [this](int box, const std::string& text) { status[box] = text; });
    }
    std::string sep() const { return std::string(1, std::filesystem::path::preferred_separator); }
};

} // namespace

TEST(SplitPath, KeepsFolderWithSeparatorAndReturnsName) {
    const std::string s(1, std::filesystem::path::preferred_separator);
    struct Case {
        std::string path, folder, name;
    } cases[] = {
        {"a" + s + "b" + s + "L1S1.fr3", "a" + s + "b" + s, "L1S1.fr3"},
        {"L1S1.fr3", "", "L1S1.fr3"},
        {"", "", ""},
        {"a" + s, "a" + s, ""},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(SplitPath(path), c.name) << c.path;
        EXPECT_EQ(path, c.folder) << c.path;
    }
}

TEST(TableRule, KeepsMatchingPageTakesCompositionWithoutGroupsElseAsks) {
    struct Case {
        GroupFits fits;
        int16_t page;
        TableRule rule;
    } cases[] = {
        {{false, true}, CompositionTablePage, TableRule::Keep},
        {{true, false}, PeakTablePage, TableRule::Keep},
        {{true, true}, PeakTablePage, TableRule::Keep},
        {{true, true}, CompositionTablePage, TableRule::Keep},
        {{false, false}, AreasPage, TableRule::Composition},
        {{false, false}, PeakTablePage, TableRule::Composition},
        {{true, false}, AreasPage, TableRule::Ask},
        {{true, false}, CompositionTablePage, TableRule::Ask},
        {{false, true}, PeakTablePage, TableRule::Ask},
        {{false, true}, AreasPage, TableRule::Ask},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tableRuleFor(c.fits, c.page), c.rule)
            << c.fits.anyFitted << c.fits.anyNotFitted << " page " << c.page;
}

TEST_F(PrintCommandsTest, QueueCommandsKeepCountAndStatusBox) {
    commands.prAddQue();
    EXPECT_EQ(commands.printQueue().Count(), 1);
    EXPECT_EQ(status[QueueStatusBox], "Entries in Report = 1");

    commands.prPreview();
    ASSERT_EQ(output->outputs.size(), 1u);
    EXPECT_EQ(output->outputs[0], std::make_pair(size_t{1}, true));
    EXPECT_EQ(status[QueueStatusBox], "Entries to Repot = 1");

    commands.prPrintNow();
    EXPECT_EQ(output->outputs.back(), std::make_pair(size_t{1}, false));
    EXPECT_EQ(commands.printQueue().Count(), 0);
    EXPECT_EQ(status[QueueStatusBox], "Report is Empty");

    // An empty queue gets the active region first, so a report is never empty.
    commands.prPreview();
    EXPECT_EQ(output->outputs.back(), std::make_pair(size_t{1}, true));
    EXPECT_EQ(commands.printQueue().Count(), 1);

    commands.prEmpty();
    EXPECT_EQ(commands.printQueue().Count(), 0);
    EXPECT_EQ(status[QueueStatusBox], "Report is Empty");
    EXPECT_TRUE(messages->questions().empty());
}

TEST_F(PrintCommandsTest, AllRegionsAddsEveryScanRowAndNothingForAnEmptyList) {
    commands.mnuAllRegQ();
    EXPECT_EQ(commands.printQueue().Count(), 0);
    EXPECT_FALSE(status.count(QueueStatusBox));

    host.scanRows = 3;
    commands.mnuAllRegQ();
    EXPECT_EQ(commands.printQueue().Count(), 3);
    EXPECT_EQ(status[QueueStatusBox], "Entries in Report = 3");
    std::vector<std::string> scans;
    for (const auto& call : host.calls)
        if (call.rfind("scan", 0) == 0)
            scans.push_back(call);
    EXPECT_EQ(scans, (std::vector<std::string>{"scan 1,1", "scan 1,2", "scan 1,3"}));
}

TEST_F(PrintCommandsTest, AddingARegionUsesThePrintLookAndRestoresViewAndPage) {
    host.fits = {true, false}; // all fitted, page 1: the dialog asks with the peak table chosen
    host.compositionChosen = false;
    commands.AddActiveRegionToPrintQueue();
    EXPECT_EQ(host.peakPreselected, true);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"cursor off", "look 2", "page 2", "capture page 2",
                                        "look 1", "repaint", "cursor on", "page 1"}));
}

TEST_F(PrintCommandsTest, FailedAddRestoresTheScreenLookBeforeItShowsTheError) {
    host.failCapture = true;
    // What the view went through by the time the error box is up.
    std::vector<std::string> callsWhenShown;
    auto box = std::make_shared<RecordingBox>([&] { callsWhenShown = host.calls; });
    ui::ScopedService scopedBox{box};
    commands.prAddQue();
    EXPECT_EQ(box->texts, (std::vector<std::string>{"Error in AddToPrintQue: no chart"}));
    EXPECT_TRUE(host.cursor);
    // Without groups the composition table was set; the screen look, the cursor and the page
    // shown before come back at once, before the box.
    const std::vector<std::string> restored{"title",  "cursor off", "look 2",    "page 3",
                                            "look 1", "repaint",    "cursor on", "page 1"};
    EXPECT_EQ(callsWhenShown, restored);
    EXPECT_EQ(host.calls, restored);
    EXPECT_EQ(commands.printQueue().Count(), 0);
}

TEST_F(PrintCommandsTest, SelectTemplateStartsInTheTemplatesFolderAndStoresTheChoice) {
    const std::string standard = (folder.path() / "Templates").string() + sep();
    host.templateAnswer = TemplateChoice{"P2S1.fr3", standard};
    commands.prSelectTemplate();
    EXPECT_EQ(host.templateAsked, std::make_pair(std::string(), standard));
    EXPECT_EQ(commands.printQueue().TemplatePath(), standard + "P2S1.fr3");
    EXPECT_EQ(status[TemplateStatusBox], "Template: P2S1.fr3");

    reg::Key key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "SOFTWARE\\Norvane\\Trellin"), ERROR_SUCCESS);
    std::string stored;
    ASSERT_EQ(reg::getString(key.get(), "FrReportPath", &stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, standard + "P2S1.fr3");

    // A new queue starts with the template stored last; a path without separator opens the
    // dialog on that name in the Templates folder.
    PrintCommands again(host, folder.path(), output);
    EXPECT_EQ(again.printQueue().TemplatePath(), standard + "P2S1.fr3");
    again.printQueue().SetTemplatePath("Mine.fr3");
    host.templateAnswer.reset();
    again.prSelectTemplate();
    EXPECT_EQ(host.templateAsked, std::make_pair(std::string("Mine.fr3"), standard));
}

TEST_F(PrintCommandsTest, OutputReadsTheLayoutOfTheTemplate) {
    const auto file = folder.path() / "Four.fr3";
    writeReportLayout(file.string(), ReportLayout{false, 4, false, "Lab"});
    commands.printQueue().SetTemplatePath(file.string());
    commands.prPreview();
    EXPECT_FALSE(output->lastLayout.landscape);
    EXPECT_EQ(output->lastLayout.regionsPerPage, 4);
    EXPECT_FALSE(output->lastLayout.showTable);
    EXPECT_EQ(output->lastLayout.title, "Lab");
    // A missing template prints with the default layout.
    commands.printQueue().SetTemplatePath((folder.path() / "none.fr3").string());
    commands.prPreview();
    EXPECT_TRUE(output->lastLayout.landscape);
    EXPECT_EQ(output->lastLayout.regionsPerPage, 1);
}

TEST_F(PrintCommandsTest, PrintWritesBothFilesAndRunsTheHookInThePrintLook) {
    commands.print();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "mychart.wmf"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "__S.xls"));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"chart file", "table file", "look 2", "run", "look 1"}));

    host.calls.clear();
    host.hookAvailable = false;
    commands.print();
    ASSERT_EQ(messages->questions().size(), 1u);
    EXPECT_EQ(messages->questions()[0].text, "Print Hook not available");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"chart file", "table file"}));
}

TEST_F(PrintCommandsTest, DesignTellsTheUserThereIsNoDesigner) {
    commands.prDesign();
    ASSERT_EQ(messages->questions().size(), 1u);
    EXPECT_EQ(messages->questions()[0].text, NoReportDesignerText);
}
