// The set-up form's frame without a spectrometer: the geometry kept per user, the page rules with
// a plugged-in tab, and the parameter file's restore, which takes only the configuration's trees.
#include "VtSetup/ControlForm.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using vtsetup::SetupPage;
using vtsetup::TSpControllerForm;

// A V1 tab whose test may be running.
class FakeV1Tab : public vtsetup::CalibrationTab {
public:
    SetupPage page() const override { return SetupPage::V1Curves; }
    const vtsetup::PageLayout& layout() const override { return m_layout; }
    bool canLeave() override { return !running; }
    // Lets the form load and save a size that belongs to the tab, under the name of its registry
    // value. Null means the tab does not know the name.
    int* geometryValue(const std::string& name) override {
        return name == "V1ParamsTableHeight" ? &tableHeight : nullptr;
    }
    bool running = false;
    // Differs from the 280 and 290 used below, so a value that was not carried over shows up.
    int tableHeight = 305;

private:
    vtsetup::PageLayout m_layout;
};

// Tests the form's model alone, with no window. Each test calls makeForm itself, because the form
// reads its saved values while it is constructed and a test may have to write them first.
class FormFrameTest : public ::testing::Test {
protected:
    std::unique_ptr<TSpControllerForm> makeForm() {
        return std::make_unique<TSpControllerForm>([this](TSpControllerForm&) {
            std::vector<std::unique_ptr<vtsetup::CalibrationTab>> tabs;
            auto tab = std::make_unique<FakeV1Tab>();
            // The form takes ownership of the tab, so m_v1 is valid only as long as the form the
            // test holds.
            m_v1 = tab.get();
            tabs.push_back(std::move(tab));
            return tabs;
        });
    }
    // A failed ASSERT leaves only this helper, not the calling test, and it needs a function that
    // returns void.
    static void setText(const char* name, const std::string& text) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Norvane\\VeltroSetup"), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(key.get(), name, text), ERROR_SUCCESS);
    }
    static std::string textOf(const char* name) {
        reg::Key key;
        std::string text;
        // A key that cannot be opened gives an empty text, so the caller's comparison fails with a
        // readable message.
        if (key.open(HKEY_CURRENT_USER, "Software\\Norvane\\VeltroSetup") == ERROR_SUCCESS)
            reg::getString(key.get(), name, &text);
        return text;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    FakeV1Tab* m_v1 = nullptr;
};

// Each value is judged on its own. "10,20,30" has three of the four numbers and is dropped whole,
// so 923 by 693 stays; "250 pixels" counts as 250 because it starts with a number; "tall" has none
// and leaves 201; "280" reaches the tab.
TEST_F(FormFrameTest, AValueThatDoesNotParseKeepsItsDesignSizeAndTheOthersApply) {
    setText("FormPosition", "10,20,30");
    setText("ControlPanelWidth", "250 pixels");
    setText("AcquisitionChartHeight", "tall");
    setText("V1ParamsTableHeight", "280");
    const auto form = makeForm();
    EXPECT_EQ(form->FormGeometry.width, 923);
    EXPECT_EQ(form->FormGeometry.height, 693);
    EXPECT_EQ(form->FormGeometry.controlPanelWidth, 250);
    EXPECT_EQ(form->FormGeometry.acquisitionChartHeight, 201);
    EXPECT_EQ(m_v1->tableHeight, 280);
}

TEST_F(FormFrameTest, ClosingSavesTheGeometryAsText) {
    const auto form = makeForm();
    // In order: left, top, width, height, control panel width, acquisition chart height. The first
    // four are saved together as one text, the last two as values of their own.
    form->FormGeometry = {5, 6, 1000, 700, 320, 240};
    m_v1->tableHeight = 290;
    form->FormClose();
    EXPECT_EQ(textOf("FormPosition"), "5,6,1000,700");
    EXPECT_EQ(textOf("ControlPanelWidth"), "320");
    EXPECT_EQ(textOf("AcquisitionChartHeight"), "240");
    EXPECT_EQ(textOf("V1ParamsTableHeight"), "290");
}

// ActivePage is the page shown, ChartPage the last one shown that has a place for the chart. The
// two differ on Configuration, where the chart's page stays Dac.
TEST_F(FormFrameTest, TheChartFollowsThreePagesAndTheV1PageHidesThePanel) {
    const auto form = makeForm();
    EXPECT_EQ(form->ActivePage(), SetupPage::Acquisition);
    EXPECT_TRUE(form->ShowPage(SetupPage::Dac));
    EXPECT_EQ(form->ChartPage(), SetupPage::Dac);
    EXPECT_TRUE(form->ShowPage(SetupPage::Configuration));
    EXPECT_EQ(form->ChartPage(), SetupPage::Dac);
    EXPECT_TRUE(form->ControlPanelVisible());
    EXPECT_TRUE(form->ShowPage(SetupPage::V1Curves));
    EXPECT_FALSE(form->ControlPanelVisible());
    // While the tab's test runs, leaving is refused and the active page stays as it was. Once it
    // ends, the same request succeeds and the panel returns.
    m_v1->running = true;
    EXPECT_FALSE(form->ShowPage(SetupPage::DetectorWidth));
    EXPECT_EQ(form->ActivePage(), SetupPage::V1Curves);
    m_v1->running = false;
    EXPECT_TRUE(form->ShowPage(SetupPage::DetectorWidth));
    EXPECT_EQ(form->ChartPage(), SetupPage::DetectorWidth);
    EXPECT_TRUE(form->ControlPanelVisible());
}

// The warning is already there once the form is built, before any call by the test. A commit
// without a configurator then answers false and does not throw.
TEST_F(FormFrameTest, WithoutAConfiguratorTheTabSaysSo) {
    const auto form = makeForm();
    ASSERT_FALSE(form->Configurator);
    ASSERT_FALSE(m_boxes->questions().empty());
    EXPECT_EQ(m_boxes->questions().back().text, "Unable to access configuration information");
    EXPECT_EQ(m_boxes->questions().back().icon, ui::Icon::Warning);
    EXPECT_FALSE(form->CommitConfigSheet());
}

// A parameter file may restore only the two trees a save writes; anything else is refused before
// a value is written, and what is accepted is summed up for the user to confirm.
TEST_F(FormFrameTest, ARestoreTakesOnlyTheConfigurationsTreesAfterASummary) {
    const auto form = makeForm();
    const auto file = m_dir / "p.xml";
    const auto writeFile = [&](const std::string& hives) {
        std::ofstream(file) << "<RegParams>" + hives + "</RegParams>";
    };
    // One value under Software\Norvane and an empty subkey Veltro: the 2 keys and 1 values the
    // summary reports below.
    const std::string maker =
        "<hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\\Norvane\"><values>"
        "<value name=\"Restored\" type=\"REG_SZ\">yes</value></values><key name=\"Veltro\"/></key>"
        "</hive>";
    // Looks in the registry itself for the value the file carries, so it shows whether anything
    // was written, whatever the form reported.
    const auto restored = [] {
        reg::Key key;
        std::string text;
        return key.open(HKEY_LOCAL_MACHINE, "Software\\Norvane") == ERROR_SUCCESS &&
               reg::getString(key.get(), "Restored", &text) == ERROR_SUCCESS;
    };

    // Three ways to be foreign: another hive, another key in the right hive, and the parent of an
    // accepted key, which would take in more than the configuration.
    for (const std::string& foreign :
         {std::string("<hive name=\"HKEY_CURRENT_USER\"><key name=\"Software\\Norvane\"/></hive>"),
          std::string("<hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\\Other\"/></hive>"),
          std::string("<hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\"/></hive>")}) {
        // The accepted tree comes first. A restore that wrote while it read would have stored its
        // value before reaching the foreign one, so restored() would be true.
        writeFile(maker + foreign);
        m_boxes->pushFile(file.string());
        form->LoadRegistryFile();
        EXPECT_FALSE(restored());
        EXPECT_NE(m_boxes->questions().back().text.find("not part of the instrument "
                                                        "configuration. Nothing was written."),
                  std::string::npos)
            << m_boxes->questions().back().text;
    }

    writeFile(maker);
    m_boxes->pushFile(file.string());
    // Cancel at the summary must leave the registry untouched. The same file is then offered again
    // and confirmed with Ok, so the answer alone makes the difference.
    m_boxes->push(ui::Answer::Cancel);
    form->LoadRegistryFile();
    EXPECT_FALSE(restored());
    EXPECT_NE(m_boxes->questions().back().text.find(
                  "HKEY_LOCAL_MACHINE\\Software\\Norvane: 2 keys, 1 values"),
              std::string::npos)
        << m_boxes->questions().back().text;

    m_boxes->pushFile(file.string());
    m_boxes->push(ui::Answer::Ok);
    form->LoadRegistryFile();
    EXPECT_TRUE(restored());
}

TEST_F(FormFrameTest, ASavedFileGetsTheXmlExtension) {
    const auto form = makeForm();
    // The save covers these two trees, so both are created before it runs.
    for (const char* key :
         {"Software\\Norvane", "SYSTEM\\CurrentControlSet\\Services\\Ridezo\\Ridezo0"}) {
        reg::Key created;
        ASSERT_EQ(created.create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    }
    // The first name has no extension and gets one: plain.xml. The second has its extension
    // replaced, giving other.xml, and no other.txt may be left behind.
    for (const char* name : {"plain", "other.txt"}) {
        m_boxes->pushFile((m_dir / name).string());
        form->SaveRegistryFile();
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "plain.xml"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "other.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "other.txt"));
    const auto questions = m_boxes->fileQuestions();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0].caption, "Save Xml Registry Parameter File");
    EXPECT_EQ(questions[0].filter, "XML files (*.xml)|*.xml");
}

} // namespace
