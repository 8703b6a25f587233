#include "Viewer/forms/QuickTitlesForm.h"

#include "ViewChartDialogFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// An argument as the tests write it: "text" quoted, True or False, numbers as they are.
std::string describe(const com::Variant& value) {
    if (value.vt == VT_BSTR)
        return '"' + value.toString() + '"';
    if (value.vt == VT_BOOL)
        return value.boolVal != VARIANT_FALSE ? "True" : "False";
    return value.toString();
}

// The window opened as the view opens it. The fake view logs its title operations with their
// arguments; its SetChartTitle builds the header as the view does, from the preferences and the
// active region "Reg1".
class QuickTitlesFormTest : public viewerformstest::ViewChartDialogTest {
protected:
    QuickTitlesFormTest() {
        for (const char* name : {"SetChartTitle", "SetChartFooter", "PassThroughTitle"}) {
            m_view->addMethod(name, [this, name](const std::vector<com::Variant>& args) {
                std::string call = std::string(name) + "(";
                for (std::size_t i = 0; i < args.size(); ++i)
                    call += (i ? ", " : "") + describe(args[i]);
                m_calls.push_back(call + ")");
                if (std::string(name) == "SetChartTitle")
                    m_model->Header.Text = {(holdT() ? "Reg1:     " : "") + title()};
                return com::Variant();
            });
        }
    }

    void open(const char* title, const char* footer, bool holdT) {
        com::check(m_pref->put_Title(com::Bstr(title).get()));
        com::check(m_pref->put_Footer(com::Bstr(footer).get()));
        com::check(m_pref->put_HoldT(toVariantBool(holdT)));
        ViewChartDialogTest::open(m_form);
    }

    QLineEdit& box(const char* name) { return *m_form.findChild<QLineEdit*>(name); }
    QCheckBox& tick() { return *m_form.findChild<QCheckBox*>("chkIncReg"); }
    void click(const char* name) { m_form.findChild<QPushButton*>(name)->click(); }
    std::string title() const { return readText(&_DynamicPref::get_Title); }
    std::string footer() const { return readText(&_DynamicPref::get_Footer); }
    bool holdT() const { return read(&_DynamicPref::get_HoldT) != VARIANT_FALSE; }

    std::vector<std::string> m_calls;
    viewerforms::frmQuickTitles m_form;
};

TEST_F(QuickTitlesFormTest, ShowsItsCaptionsAndControls) {
    EXPECT_EQ(m_form.objectName(), "frmQuickTitles");
    EXPECT_EQ(m_form.windowTitle(), "Quick Title Entry for Spectrum");
    EXPECT_EQ(box("txtTitle").text(), "Title");
    EXPECT_EQ(box("txtFooter").text(), "Figure");
    EXPECT_EQ(tick().text(), "Auto Include Region Name");
    QStringList labels;
    for (const auto* label : m_form.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels,
              QStringList({"Title will be used for all regions of data set",
                           "Example - Reg1:    Your Title", "Figure Description for this Spectra",
                           "Example - Fig1:  Your description of analysis"}));
    const std::pair<const char*, const char*> buttons[] = {
        {"cmdAddTitle", "Add Title"},   {"cmdClearTitle", "Clear Title"},
        {"cmdAddFooter", "Add Footer"}, {"cmdClearFooter", "Clear Footer"},
        {"cmdApplyAll", "Apply All"},   {"cmdClearAll", "Clear All"},
        {"cmdCancel", "Cancel"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(m_form.findChild<QPushButton*>(name)->text(), caption) << name;
}

TEST_F(QuickTitlesFormTest, OpensWithTheStoredTitleFooterAndRegionTick) {
    for (const bool holdT : {true, false}) {
        open("C 1s survey", "Fig 2", holdT);
        EXPECT_EQ(box("txtTitle").text(), "C 1s survey");
        EXPECT_EQ(box("txtFooter").text(), "Fig 2");
        EXPECT_EQ(tick().isChecked(), holdT);
    }
}

// Each button with "New title", "New footer" and the region tick set in the window over the
// stored "Title", "Footer" and HoldT False: what it stores, what it asks of the view, and that it
// repaints the chart and closes the window.
TEST_F(QuickTitlesFormTest, EachButtonStoresCallsTheViewAndCloses) {
    struct Case {
        const char* button;
        const char *title, *footer;
        bool holdT;
        std::vector<std::string> calls;
    };
    const std::string passThrough = "PassThroughTitle(3, True)";
    const Case cases[] = {
        {"cmdAddTitle",
         "New title",
         "Footer",
         true,
         {R"(SetChartTitle("New title", False, True))", passThrough}},
        {"cmdClearTitle", "", "Footer", true, {R"(SetChartTitle("", False, True))", passThrough}},
        {"cmdAddFooter",
         "Title",
         "New footer",
         false,
         {R"(SetChartFooter("New footer", True))", passThrough}},
        {"cmdClearFooter", "Title", "", false, {R"(SetChartFooter("", True))", passThrough}},
        {"cmdApplyAll",
         "New title",
         "New footer",
         true,
         {R"(SetChartTitle("New title", False, True))", R"(SetChartFooter("New footer", True))",
          passThrough}},
        {"cmdClearAll",
         "",
         "",
         true,
         {R"(SetChartTitle("", False, True))", R"(SetChartFooter("", True))", passThrough}},
        {"cmdCancel", "Title", "Footer", false, {}},
    };
    for (const auto& c : cases) {
        m_calls.clear();
        m_repaints = 0;
        open("Title", "Footer", false);
        box("txtTitle").setText("New title");
        box("txtFooter").setText("New footer");
        tick().setChecked(true);
        click(c.button);
        EXPECT_EQ(title(), c.title) << c.button;
        EXPECT_EQ(footer(), c.footer) << c.button;
        EXPECT_EQ(holdT(), c.holdT) << c.button;
        EXPECT_EQ(m_calls, c.calls) << c.button;
        EXPECT_EQ(m_repaints, c.calls.empty() ? 0 : 1) << c.button;
        EXPECT_FALSE(m_form.loaded()) << c.button;
        EXPECT_FALSE(m_form.isVisible()) << c.button;
    }
}

TEST_F(QuickTitlesFormTest, ClearTitleWithTheRegionTickLeavesTheRegionNameAndItsSeparator) {
    open("C 1s survey", "Fig 2", true);
    click("cmdClearTitle");
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(holdT());
    EXPECT_EQ(m_model->Header.Text, std::vector<std::string>{"Reg1:     "});
}

// A view without the title operations: the click's error is reported and the window stays open.
TEST_F(QuickTitlesFormTest, AFailingViewCallIsReportedAndKeepsTheWindowOpen) {
    m_form.gsc = viewertest::FakeDispatch::create();
    m_form.GSControl = m_chart;
    m_form.mDynaPref = m_pref;
    forms::showModeless(m_form);
    m_boxes->push(ui::Answer::Ok);
    click("cmdAddTitle");
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_NE(m_boxes->questions()[0].text.find("Run-time error"), std::string::npos);
    EXPECT_TRUE(m_form.loaded());
    EXPECT_EQ(m_repaints, 0);
}

} // namespace
