/*
 * Drives the user chart setting through its COM interface: a look is copied from a chart, applied
 * to another, saved to an ini file or edited. Settings made by the manager start out initialized,
 * while those created directly from the class id have no look until a copy succeeds. Results are
 * checked on the model behind a test chart, in the written file, or through the alias that
 * ChartSettingInterface returns. The editor form is replaced by a callable that is held outside
 * the fixture, so each test that needs one installs it before calling Edit.
 */
#include "PrintHook/PropSettingTest/EditFormHook.h"
#include "PrintHook/PropSettingTest/UserChartSettingImpl.h"
#include "PrintHook/tests/ChartPrefsServerFixture.h"
#include "platform/chart/ChartFile.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace chartprefstest {
namespace {

namespace fs = std::filesystem;
using PH_PropSettings::AxisScaleProperties;

// A new fixture object is made for each test, so no setting or manager carries over from one test
// to the next. The form runner does, which is why TearDown clears it.
class UserChartSettingTest : public ChartPrefsTest {
protected:
    void TearDown() override {
        // Installed runners capture locals of the test body by reference, and these are gone by
        // now. Clearing the runner also gives EditWithoutAnEditorFormFails the state it relies on,
        // whatever the test order.
        PH_PropSettings::setChartEditFormRunner({});
        ChartPrefsTest::TearDown();
    }

    // A property of the setting read through its alias: value and flag.
    static std::pair<com::Variant, bool> property(IUserChartSetting* setting,
                                                  const std::string& path) {
        com::ComPtr<ITeeChartSetting> alias;
        com::check(setting->get_ChartSettingInterface(alias.put()));
        com::Variant value;
        VARIANT_BOOL doModify = VARIANT_FALSE;
        com::check(alias->GetProperty(com::Bstr(path).get(), &value, &doModify));
        // VARIANT_TRUE is -1, not 1, so the flag is compared with VARIANT_FALSE.
        return {value, doModify != VARIANT_FALSE};
    }

    // Initialized after the base fixture is constructed and before SetUp runs.
    com::ComPtr<IChartSettingManager> m_manager = newManager();
};

TEST_F(UserChartSettingTest, NameAndFileAreTheManagers) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    EXPECT_EQ(nameOf(setting.get()), "Wk");
    EXPECT_EQ(fileOf(setting.get()), fileIn("Wk1.ini"));
    EXPECT_EQ(setting->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(setting->get_filename(nullptr), E_POINTER);
    EXPECT_EQ(setting->get_ChartSettingInterface(nullptr), E_POINTER);
}

TEST_F(UserChartSettingTest, UninitializedSettingIsNeitherAppliedNorSaved) {
    const auto setting = create<IUserChartSetting>(CLSID_UserChartSetting);
    proptest::TestChart chart;
    EXPECT_EQ(setting->Apply(chart.control.get()), DISP_E_EXCEPTION);
    // Kept in a local so that the description and the interface id are checked on the same error
    // object.
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, "Attempt to apply uninitialized chart settings to chart");
    EXPECT_EQ(info.iid, IUserChartSetting::uuid);
    EXPECT_EQ(setting->Save(), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Attempt to write uninitialized chart settings to file");
    EXPECT_EQ(setting->CopyFromChart(nullptr), E_POINTER);
    // The setting is still uninitialized here, so E_POINTER also shows that the null test comes
    // before the test for a look.
    EXPECT_EQ(setting->Apply(nullptr), E_POINTER);
}

// A read that fails part-way and is answered Yes in its "HRCHECK: " box leaves the setting
// uninitialized; the failure comes back as error information.
TEST_F(UserChartSettingTest, FailedReadLeavesTheSettingUninitialized) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    // The answer has to be queued before CopyFromChart, which raises the box while it runs.
    m_boxes->push(ui::Answer::Yes);
    proptest::TestChart failing;
    failing.model->setFailureHook(
        chart::failNthAccess(chart::PropertyAccess::Get, "Legend.Visible", 1, E_FAIL));
    EXPECT_EQ(setting->CopyFromChart(failing.control.get()), DISP_E_EXCEPTION);
    EXPECT_NE(lastError(), "");
    proptest::TestChart target;
    EXPECT_EQ(setting->Apply(target.control.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Attempt to apply uninitialized chart settings to chart");

    // The failure is not final: a complete copy makes the same setting usable, and the target
    // refused above now accepts it.
    proptest::TestChart good;
    ASSERT_EQ(setting->CopyFromChart(good.control.get()), S_OK);
    EXPECT_EQ(setting->Apply(target.control.get()), S_OK);
}

TEST_F(UserChartSettingTest, SaveWritesTheLookBackToItsFile) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    proptest::TestChart look;
    look.model->Panel.Color = 0x00FF00;
    ASSERT_EQ(setting->CopyFromChart(look.control.get()), S_OK);
    ASSERT_EQ(setting->Save(), S_OK);

    // A separate settings object reads the file, so the colour can come only from what Save wrote,
    // not from the setting's own memory.
    PH_PropSettings::TChartSettings read;
    read.ReadFromIniFile(fileIn("Wk1.ini"));
    EXPECT_EQ(proptest::get(read, "Panel.Color").value.toLong(), 0x00FF00);
}

// The alias shares the tree but keeps its own initialized flag.
TEST_F(UserChartSettingTest, ChartSettingInterfaceSharesTheLook) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    com::ComPtr<ITeeChartSetting> alias;
    ASSERT_EQ(setting->get_ChartSettingInterface(alias.put()), S_OK);
    VARIANT_BOOL initialized = VARIANT_FALSE;
    ASSERT_EQ(alias->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_TRUE);

    const com::Variant caption("Survey");
    ASSERT_EQ(alias->SetProperty(com::Bstr("Header.Caption").get(), caption, VARIANT_TRUE), S_OK);
    // The caption was set through the alias but is applied through the setting, so it arrives only
    // if both work on one tree.
    proptest::TestChart target;
    ASSERT_EQ(setting->Apply(target.control.get()), S_OK);
    ASSERT_EQ(target.model->Header.Text.size(), 1u);
    EXPECT_EQ(target.model->Header.Text[0], "Survey");

    // The order matters in this half: the alias is taken first and the look copied afterwards.
    // Taken after the copy, the alias would start with the flag set.
    const auto uninitialized = create<IUserChartSetting>(CLSID_UserChartSetting);
    com::ComPtr<ITeeChartSetting> early;
    ASSERT_EQ(uninitialized->get_ChartSettingInterface(early.put()), S_OK);
    proptest::TestChart look;
    ASSERT_EQ(uninitialized->CopyFromChart(look.control.get()), S_OK);
    // The variable still holds VARIANT_TRUE from the first half, so the expected VARIANT_FALSE has
    // to be written by this call.
    ASSERT_EQ(early->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE); // the flag was copied when the alias was made
}

TEST_F(UserChartSettingTest, EditWithoutAnEditorFormFails) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    EXPECT_EQ(setting->Edit(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "UserChartSetting Edit: no chart preferences editor form is installed");
}

// Without a chart the editor gets an example: flat, no legend, one series of a sine wave; the
// chart file is a new "TCh" file of the temporary folder, gone when Edit returns.
TEST_F(UserChartSettingTest, EditShowsAnExampleChartFromATemporaryFile) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    std::string shown;
    chart::Chart example;
    // The file exists only while Edit runs, so the runner loads it into a chart that outlives the
    // call. Its default result counts as a cancelled edit, for which Edit still returns S_OK.
    PH_PropSettings::setChartEditFormRunner([&](const std::string& file) {
        shown = file;
        chart::LoadChartFile(example, file);
        return PH_PropSettings::ChartEditFormResult{};
    });
    ASSERT_EQ(setting->Edit(nullptr), S_OK);

    EXPECT_EQ(fs::path(shown).parent_path(), fs::temp_directory_path());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(fs::path(shown).filename().string().rfind("TCh", 0), 0u);
    EXPECT_FALSE(fs::exists(shown));
    EXPECT_FALSE(example.Aspect.View3D);
    EXPECT_FALSE(example.Legend.Visible);
    ASSERT_EQ(example.SeriesCount(), 1u);
    const chart::Series& series = example.SeriesList[0];
    EXPECT_EQ(series.Kind, chart::scFastLine);
    // Asserted rather than expected, because the lines below index point 34.
    ASSERT_EQ(series.Count(), 220);
    EXPECT_DOUBLE_EQ(series.XValues[34], 1.0);
    // With sin(1.0) about 0.8415 this is about 69.98; the offset of 38 equals the amplitude, so
    // the wave runs between 0 and 76 and never goes negative.
    EXPECT_DOUBLE_EQ(series.YValues[34], 38 * std::sin(1.0) + 38);
}

TEST_F(UserChartSettingTest, CancelledEditLeavesTheSettingAsItWas) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    // Value and flag are both recorded, since an edit could change either one alone.
    const auto before = property(setting.get(), "Panel.Color");
    PH_PropSettings::setChartEditFormRunner(
        [](const std::string&) { return PH_PropSettings::ChartEditFormResult{}; });
    proptest::TestChart given;
    ASSERT_EQ(setting->Edit(given.control.get()), S_OK);
    const auto after = property(setting.get(), "Panel.Color");
    EXPECT_EQ(after.first.toLong(), before.first.toLong());
    EXPECT_EQ(after.second, before.second);
}

// An accepted edit takes the form's chart, except that the axis scale is not applied.
TEST_F(UserChartSettingTest, AcceptedEditTakesTheFormsChartWithoutTheAxisScale) {
    const auto setting = createSetting(m_manager.get(), "Wk");
    proptest::TestChart edited;
    edited.model->Panel.Color = 0x0000FF;
    edited.model->LeftAxis.Automatic = false;
    edited.model->LeftAxis.Maximum = 50;
    PH_PropSettings::setChartEditFormRunner([&](const std::string&) {
        // The look is taken from the control handed back here; the runner ignores the file it is
        // given.
        return PH_PropSettings::ChartEditFormResult{true, edited.control};
    });
    ASSERT_EQ(setting->Edit(nullptr), S_OK);

    const auto colour = property(setting.get(), "Panel.Color");
    EXPECT_EQ(colour.first.toLong(), 0x0000FF);
    EXPECT_TRUE(colour.second);
    // The maximum is stored although its flag is off: the value 50 can be read back, but Apply
    // passes over it.
    EXPECT_EQ(property(setting.get(), "AxisLeft.Maximum").first.toDouble(), 50.0);
    for (const char* path : AxisScaleProperties)
        EXPECT_FALSE(property(setting.get(), path).second) << path;

    proptest::TestChart target;
    // Starts at 7 and automatic, both unlike the edited chart's 50 and manual scale, so an axis
    // scale applied by mistake would show in either check.
    target.model->LeftAxis.Maximum = 7;
    ASSERT_EQ(setting->Apply(target.control.get()), S_OK);
    EXPECT_EQ(target.model->Panel.Color, chart::Color(0x0000FF));
    EXPECT_EQ(target.model->LeftAxis.Maximum, 7.0);
    EXPECT_TRUE(target.model->LeftAxis.Automatic);
}

} // namespace
} // namespace chartprefstest
