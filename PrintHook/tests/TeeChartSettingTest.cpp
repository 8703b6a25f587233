/*
 * Tests the object that reads the look of a chart, keeps it as properties addressed by dotted
 * paths, and applies it to another chart or stores it in an ini file. Each property carries a flag
 * that decides whether it is applied, and most tests follow values and flags from a source chart
 * through the object to a target. The object must be filled from a chart or a file before its
 * properties can be read, changed, stored or applied. Failures are checked by result code and by
 * the exact error text, and failed chart calls also by the question box they raise.
 */
#include "PrintHook/tests/ChartPrefsServerFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace chartprefstest {
namespace {

// Gives each test a source chart and a new, still uninitialized setting object. The helpers get
// and set return the raw HRESULT, so tests can check refusals as well as successes.
class TeeChartSettingTest : public ChartPrefsTest {
protected:
    // Reads the look of a default chart with all flags as given.
    void readDefaultChart(bool doModify) {
        // A failing ASSERT leaves only this helper; the calling test records the failure and goes
        // on.
        ASSERT_EQ(m_setting->ReadFromChart(m_source.control.get(), toVariantBool(doModify)), S_OK);
    }

    HRESULT get(const std::string& path, com::Variant& value, VARIANT_BOOL& doModify) {
        return m_setting->GetProperty(com::Bstr(path).get(), &value, &doModify);
    }
    // Marks the property to be applied unless told otherwise, so a plain set is enough to make a
    // value reach the chart.
    HRESULT set(const std::string& path, const com::Variant& value, bool doModify = true) {
        return m_setting->SetProperty(com::Bstr(path).get(), value, toVariantBool(doModify));
    }

    proptest::TestChart m_source;
    com::ComPtr<ITeeChartSetting> m_setting = create<ITeeChartSetting>(CLSID_TeeChartSetting);
};

// The expected text is compared character for character, so it has to follow the server's message
// exactly.
std::string uninitialized(const char* member) {
    return std::string("TeeChartSetting ") + member +
           " called on uninitialized instance. Call ReadFromChart or ReadFromFile first";
}

TEST_F(TeeChartSettingTest, NewObjectRefusesToShowChangeStoreOrApply) {
    // Starts as the opposite of the expected answer, so a call that wrote nothing would be
    // noticed.
    VARIANT_BOOL initialized = VARIANT_TRUE;
    ASSERT_EQ(m_setting->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    EXPECT_EQ(m_setting->get_Initialized(nullptr), E_POINTER);

    VARIANT_BOOL flag = VARIANT_TRUE;
    // The null output is reported before the uninitialized state: E_POINTER comes back here, while
    // the same call with valid outputs gives the exception below.
    EXPECT_EQ(m_setting->GetProperty(com::Bstr("Panel.Color").get(), nullptr, &flag), E_POINTER);
    // The 99, like the flag's VARIANT_TRUE, is a marker that must survive the refused call.
    com::Variant value(LONG(99));
    EXPECT_EQ(get("Panel.Color", value, flag), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, uninitialized("GetProperty"));
    EXPECT_EQ(info.iid, ITeeChartSetting::uuid);
    EXPECT_EQ(value.toLong(), 99); // the outputs stay as they were
    EXPECT_EQ(flag, VARIANT_TRUE);

    const com::Variant text("Survey");
    EXPECT_EQ(set("Header.Caption", text), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), uninitialized("SetProperty"));
    EXPECT_EQ(text.toString(), "Survey");
    proptest::TestChart target;
    EXPECT_EQ(m_setting->WriteToChart(target.control.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), uninitialized("WriteToChart"));
    EXPECT_EQ(m_setting->WriteToIniFile(com::Bstr(fileIn("look.ini")).get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), uninitialized("WriteToIniFile"));
    // The refusal comes before the file is opened for writing, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(fileIn("look.ini")));
}

TEST_F(TeeChartSettingTest, ReadFromChartMarksEveryPropertyAsAsked) {
    // The second pass reads into the same object, so it also shows that a new read replaces the
    // flags of the one before.
    for (const bool doModify : {true, false}) {
        readDefaultChart(doModify);
        // Samples at different depths: one node before the property, three nodes, and a property
        // of the chart itself.
        for (const char* path : {"Panel.Color", "AxisLeft.Labels.Font.Size", "Visible"}) {
            com::Variant value;
            VARIANT_BOOL flag = VARIANT_FALSE;
            ASSERT_EQ(get(path, value, flag), S_OK) << path;
            EXPECT_EQ(flag, toVariantBool(doModify)) << path;
        }
    }
    VARIANT_BOOL initialized = VARIANT_FALSE;
    m_setting->get_Initialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_TRUE);
}

TEST_F(TeeChartSettingTest, OnlyPropertiesMarkedToBeAppliedReachTheChart) {
    // Both values differ from a new chart's, so either one would show in the target if it were
    // applied without its mark.
    m_source.model->Panel.Color = 0x0000FF;
    m_source.model->Legend.Visible = false;
    readDefaultChart(false);
    proptest::TestChart target;
    ASSERT_EQ(m_setting->WriteToChart(target.control.get()), S_OK);
    EXPECT_EQ(target.model->Panel.Color, chart::Chart().Panel.Color);
    EXPECT_TRUE(target.model->Legend.Visible);

    // Marks this one property. The stored Legend.Visible is still false but unmarked, so the
    // second write changes the target's colour and leaves its legend visible.
    ASSERT_EQ(set("Panel.Color", com::Variant(LONG(0x00FF00))), S_OK);
    ASSERT_EQ(m_setting->WriteToChart(target.control.get()), S_OK);
    EXPECT_EQ(target.model->Panel.Color, chart::Color(0x00FF00));
    EXPECT_TRUE(target.model->Legend.Visible);
}

TEST_F(TeeChartSettingTest, NodeNamesMatchInAnyCaseAndPropertyNamesExactly) {
    readDefaultChart(true);
    // Written with the node names in odd case and read back in the usual spelling, which shows
    // that both paths reach the same property.
    ASSERT_EQ(set("axisleft.LABELS.font.Size", com::Variant(LONG(14))), S_OK);
    com::Variant value;
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(get("AxisLeft.Labels.Font.Size", value, flag), S_OK);
    EXPECT_EQ(value.toLong(), 14);

    struct Case {
        const char* path;
        const char* getMessage;
        const char* setMessage;
    };
    // The messages show where the lookup stopped. A wrong property name reports the full path,
    // while an unknown node reports only the rest from that node on, so AxisLeft is dropped before
    // Labelz. SetProperty leaves the parentheses after its name empty.
    const Case cases[] = {
        {"AxisLeft.Labels.Font.size",
         "TeeChartSetting error in GetProperty(AxisLeft.Labels.Font.size): Property "
         "AxisLeft.Labels.Font.size not found",
         "TeeChartSetting error in SetProperty(): Property AxisLeft.Labels.Font.size not found"},
        {"AxisLeft.Labelz.Font.Size",
         "TeeChartSetting error in GetProperty(AxisLeft.Labelz.Font.Size): Property "
         "Labelz.Font.Size not found",
         "TeeChartSetting error in SetProperty(): Property Labelz.Font.Size not found"},
        {"", "TeeChartSetting error in GetProperty(): Property  not found",
         "TeeChartSetting error in SetProperty(): Property  not found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get(c.path, value, flag), DISP_E_EXCEPTION) << c.path;
        EXPECT_EQ(lastError(), c.getMessage);
        EXPECT_EQ(set(c.path, com::Variant(LONG(1))), DISP_E_EXCEPTION) << c.path;
        EXPECT_EQ(lastError(), c.setMessage);
    }
}

// A value that does not convert to its property is refused as a type mismatch; the property
// keeps its value and the caller's value stays intact.
TEST_F(TeeChartSettingTest, UnconvertibleValueIsATypeMismatchAndChangesNothing) {
    readDefaultChart(true);
    com::Variant before;
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(get("Panel.Color", before, flag), S_OK);

    const com::Variant text("not a colour");
    // Passes false for the flag, while the read marked everything true. The flag still being true
    // at the end shows that the refused call changed neither value nor flag.
    EXPECT_EQ(set("Panel.Color", text, false), DISP_E_TYPEMISMATCH);
    const auto info = com::takeErrorInfo();
    // With start position 0, rfind matches only at the beginning, so this is a prefix test; the
    // conversion error after it is left open.
    EXPECT_EQ(info.description.rfind("TeeChartSetting error in SetProperty(): ", 0), 0u);
    EXPECT_EQ(info.iid, ITeeChartSetting::uuid);
    EXPECT_EQ(text.toString(), "not a colour");

    com::Variant after;
    ASSERT_EQ(get("Panel.Color", after, flag), S_OK);
    EXPECT_EQ(after.toLong(), before.toLong());
    EXPECT_EQ(flag, VARIANT_TRUE);
}

// A failed chart call shows the "HRCHECK: " box with its report: Yes raises the report, which
// comes back through error information.
TEST_F(TeeChartSettingTest, FailedChartCallAnsweredYesIsRaised) {
    // Makes the first read of Panel.Color fail with E_FAIL.
    m_source.model->setFailureHook(
        chart::failNthAccess(chart::PropertyAccess::Get, "Panel.Color", 1, E_FAIL));
    // The answer has to be queued before the call, because the box is asked while ReadFromChart is
    // running.
    m_boxes->push(ui::Answer::Yes);
    EXPECT_EQ(m_setting->ReadFromChart(m_source.control.get(), VARIANT_TRUE), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description.rfind("TeeChartSetting error in ReadFromChart(): ", 0), 0u);
    EXPECT_NE(info.description.find("get_Color"), std::string::npos) << info.description;
    EXPECT_EQ(info.iid, ITeeChartSetting::uuid);
    VARIANT_BOOL initialized = VARIANT_TRUE;
    m_setting->get_Initialized(&initialized);
    // A read broken off by the error does not count as initialization.
    EXPECT_EQ(initialized, VARIANT_FALSE);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    const ui::Question box = m_boxes->questions()[0];
    EXPECT_EQ(box.caption, "HRCHECK: ");
    EXPECT_EQ(box.buttons, ui::Buttons::YesNoCancel);
    EXPECT_EQ(box.icon, ui::Icon::Question);
    EXPECT_NE(box.text.find("\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug"),
              std::string::npos);
}

// No goes on with the failed result (the sweep reads the rest of the chart), and so does Cancel
// without a debugger: the process is never ended.
TEST_F(TeeChartSettingTest, FailedChartCallAnsweredNoOrCancelGoesOn) {
    // Both passes share one object and one list of questions, so the hook is installed again each
    // time and the number of boxes is compared with the count before the call.
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Cancel}) {
        m_source.model->setFailureHook(
            chart::failNthAccess(chart::PropertyAccess::Get, "Legend.Visible", 1, E_FAIL));
        // A colour of its own, so that reading it back proves the value came from this chart.
        m_source.model->Panel.Color = 0x123456;
        const std::size_t asked = m_boxes->questions().size();
        m_boxes->push(answer);
        EXPECT_EQ(m_setting->ReadFromChart(m_source.control.get(), VARIANT_TRUE), S_OK);
        EXPECT_EQ(m_boxes->questions().size(), asked + 1);
        com::Variant value;
        VARIANT_BOOL flag = VARIANT_FALSE;
        ASSERT_EQ(get("Legend.Visible", value, flag), S_OK);
        // The legend of a new chart is visible, so false here comes from the failed read and not
        // from the chart.
        EXPECT_FALSE(value.toBool()) << "a failed boolean read is false";
        ASSERT_EQ(get("Panel.Color", value, flag), S_OK);
        EXPECT_EQ(value.toLong(), 0x123456) << "the reads after it went on";
    }
}

TEST_F(TeeChartSettingTest, MissingChartIsTheEmptyReferenceBeforeTheGate) {
    // The object is still uninitialized, yet the error names the missing chart: the null check
    // runs before the check for initialization.
    EXPECT_EQ(m_setting->WriteToChart(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "TeeChartSetting error in WriteToChart(): intf != 0");
    EXPECT_EQ(m_setting->ReadFromChart(nullptr, VARIANT_TRUE), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "TeeChartSetting error in ReadFromChart(): intf != 0");
}

TEST_F(TeeChartSettingTest, IniFileRoundTrip) {
    // A missing file is an error, unlike the empty file further down.
    EXPECT_EQ(m_setting->ReadFromIniFile(com::Bstr(fileIn("missing.ini")).get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "TeeChartSetting::ReadFromIniFile: file " + fileIn("missing.ini") +
                               " does not exist");

    m_source.model->Panel.Color = 0x112233;
    readDefaultChart(true);
    ASSERT_EQ(m_setting->WriteToIniFile(com::Bstr(fileIn("look.ini")).get()), S_OK);
    // A second object that never saw the source chart, so the colour it applies can only come from
    // the file. The flags must survive as well, or the target would stay unchanged.
    const auto other = create<ITeeChartSetting>(CLSID_TeeChartSetting);
    ASSERT_EQ(other->ReadFromIniFile(com::Bstr(fileIn("look.ini")).get()), S_OK);
    proptest::TestChart target;
    ASSERT_EQ(other->WriteToChart(target.control.get()), S_OK);
    EXPECT_EQ(target.model->Panel.Color, chart::Color(0x112233));

    // An existing empty file reads as a look that changes nothing.
    std::ofstream(fileIn("empty.ini")).flush();
    // The same object still held the colour 0x112233 from look.ini. The chart keeping 0x445566
    // shows that reading a file replaces the earlier look instead of adding to it, and the
    // successful write shows that an empty file is enough to initialize.
    ASSERT_EQ(other->ReadFromIniFile(com::Bstr(fileIn("empty.ini")).get()), S_OK);
    proptest::TestChart untouched;
    untouched.model->Panel.Color = 0x445566;
    ASSERT_EQ(other->WriteToChart(untouched.control.get()), S_OK);
    EXPECT_EQ(untouched.model->Panel.Color, chart::Color(0x445566));
}

} // namespace
} // namespace chartprefstest
