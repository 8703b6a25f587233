#include "Viewer/forms/PreferencesForm.h"

#include "ColorSelectorSteps.h"
#include "Viewer/ViewerState.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/tests/FakeDispatch.h"
#include "ViewerFormsFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/Forms.h"
#include "platform/forms/OleColor.h"
#include "platform/registry/TRegistry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using viewerformstest::SelectorClose;
using viewertest::FakeDispatch;
using Values = std::map<std::string, std::optional<std::string>>; // none: the value is missing

const char* const configurationNames[] = {"EndPointAvg", "Hspot", "GridRounding", "Resample"};

// A copy of the program database the build wrote as the view's program database, the
// configuration key of the test's registry, a fake view control and a real chart.
class PreferencesFormTest : public viewerformstest::ViewerFormsTest {
protected:
    PreferencesFormTest() {
        viewer::ResetViewerState();
        std::filesystem::copy_file(testsupport::binDir() / "programdb.mdb",
                                   m_dir / "programdb.mdb");
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "programdb.mdb").string());
        viewer::viewerState().GProgramDB = m_db;
        for (const char* name : {"HotspotSize"})
            m_view->addProperty(name);
        for (const char* name : {"PKCGColorChange", "ShowAdjustAxesForm"})
            m_view->addMethod(name);
    }
    ~PreferencesFormTest() override {
        viewer::ResetViewerState();
        m_db->Close();
    }

    static void configure(const Values& values) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(viewerforms::ConfigurationKey, true));
        for (const auto& [name, value] : values) {
            if (value)
                reg.WriteString(name, *value);
            else
                reg.DeleteValue(name);
        }
    }
    static Values configuration() {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        Values values;
        if (!reg.OpenKey(viewerforms::ConfigurationKey, false))
            return values;
        for (const char* name : configurationNames)
            values[name] =
                reg.ValueExists(name) ? std::optional(reg.ReadString(name)) : std::nullopt;
        return values;
    }
    static Values allOf(const char* endPointAvg, const char* hspot, const char* gridRounding,
                        const char* resample) {
        const auto value = [](const char* text) {
            return text ? std::optional<std::string>(text) : std::nullopt;
        };
        return {{"EndPointAvg", value(endPointAvg)},
                {"Hspot", value(hspot)},
                {"GridRounding", value(gridRounding)},
                {"Resample", value(resample)}};
    }

    void setSystemColors(LONG backGround, LONG peak) {
        m_db->Execute("UPDATE tblsystemoptions SET BackGroundColor = " +
                      std::to_string(backGround) + ", PeakColor = " + std::to_string(peak));
    }
    std::pair<LONG, LONG> systemColors() {
        const auto rs =
            m_db->OpenRecordset("SELECT BackGroundColor, PeakColor FROM tblsystemoptions");
        const std::pair<LONG, LONG> colors{rs->Fields()("BackGroundColor")->Value().toLong(),
                                           rs->Fields()("PeakColor")->Value().toLong()};
        rs->Close();
        return colors;
    }

    viewerforms::frmPref& open() {
        return viewerforms::ShowUserPreferences(nullptr, m_view, m_chart);
    }
    template <typename W> static W& control(QWidget& form, const char* name) {
        auto* widget = form.findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    static LONG backColor(QWidget& form, const char* box) {
        return static_cast<LONG>(
            forms::oleFromColor(control<QLineEdit>(form, box).palette().color(QPalette::Base)));
    }
    static void close(viewerforms::frmPref& form) {
        form.Exit();
        formstest::deleteDeferred();
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
    com::ComPtr<FakeDispatch> m_view = FakeDispatch::create();
    std::shared_ptr<chart::Chart> m_model = std::make_shared<chart::Chart>();
    com::ComPtr<ITChart> m_chart = chart::createChartControl(m_model);
};

TEST_F(PreferencesFormTest, ShowsItsFourTabsAndButtons) {
    auto& form = open();
    EXPECT_EQ(form.windowTitle(), "User Preferences");
    const auto& tabs = control<QTabWidget>(form, "SSTab1");
    ASSERT_EQ(tabs.count(), 4);
    const char* const captions[] = {"Colors", "Grid ", "Averaging", "End Points"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs.tabText(i), captions[i]);
    EXPECT_EQ(control<QCheckBox>(form, "rndchk").text(), "Show whole numbers for X axis");
    EXPECT_EQ(control<QCheckBox>(form, "chkResample").toolTip(),
              "Turns resampling of secondary spectrum on/off");
    EXPECT_EQ(control<QPushButton>(form, "cmdAdjAxes").text(), "Advanced Axes Setup...");
    EXPECT_EQ(control<QPushButton>(form, "cmdExit").text(), "&Exit");
    EXPECT_EQ(control<QPushButton>(form, "cmdApply").text(), "&Apply");
    close(form);
}

TEST_F(PreferencesFormTest, LoadShowsTheConfigurationAndWritesTheDefaultsOfEmptyValues) {
    struct Case {
        Values stored;
        const char* average;
        const char* hotspot;
        bool round;
        bool resample;
        Values after;
    };
    const Case cases[] = {
        {allOf(nullptr, nullptr, nullptr, nullptr), "1", "8", true, true,
         allOf("1", "8", "1", "1")},
        {allOf("3", "0", "0", nullptr), "3", "8", false, true, allOf("3", "0", "0", "1")},
        {allOf("abc", "12", "1", "0"), "1", "12", true, false, allOf("abc", "12", "1", "0")},
        {allOf("", "", "", ""), "1", "8", true, true, allOf("1", "8", "1", "1")},
    };
    for (const Case& c : cases) {
        configure(c.stored);
        auto& form = open();
        EXPECT_EQ(control<QLineEdit>(form, "AVGtxt").text(), c.average);
        EXPECT_EQ(control<QLineEdit>(form, "hspottxt").text(), c.hotspot);
        EXPECT_EQ(control<QCheckBox>(form, "rndchk").isChecked(), c.round);
        EXPECT_EQ(control<QCheckBox>(form, "chkResample").isChecked(), c.resample);
        EXPECT_EQ(configuration(), c.after);
        close(form);
    }
    EXPECT_TRUE(m_view->log().empty()); // the load runs before the references are set
}

TEST_F(PreferencesFormTest, LoadShowsTheSystemColoursOfTheProgramDatabase) {
    setSystemColors(42, 8421504);
    auto& form = open();
    EXPECT_EQ(backColor(form, "bgLineTxt"), 42);
    EXPECT_EQ(backColor(form, "PeakCTxt"), 8421504);
    close(form);
}

TEST_F(PreferencesFormTest, ApplyStoresColoursRecoloursTheViewAndWritesTheConfiguration) {
    configure(allOf("1", "8", "0", nullptr));
    auto& form = open();
    EXPECT_FALSE(control<QCheckBox>(form, "rndchk").isChecked());
    viewerformstest::onSelectorShown([](viewerforms::frm16Color& selector) {
        viewerformstest::pickAndClose(selector, 4, SelectorClose::ApplyButton);
    });
    control<QPushButton>(form, "BGLineC").click();
    viewerformstest::onSelectorShown([](viewerforms::frm16Color& selector) {
        viewerformstest::pickAndClose(selector, 9, SelectorClose::Frame);
    });
    control<QPushButton>(form, "PeakLineCmd").click();
    control<QLineEdit>(form, "hspottxt").setText("12");
    control<QLineEdit>(form, "AVGtxt").setText("5");
    control<QCheckBox>(form, "chkResample").setChecked(false);
    EXPECT_EQ(systemColors(), (std::pair<LONG, LONG>{65535, 255})); // stored by Apply only

    control<QPushButton>(form, "cmdApply").click();
    EXPECT_EQ(systemColors(), (std::pair<LONG, LONG>{128, 16711680}));
    EXPECT_EQ(viewer::viewerState().GBackColor, 128);
    EXPECT_EQ(viewer::viewerState().GPeakColor, 16711680);
    EXPECT_EQ(m_view->log(), (std::vector<std::string>{"call PKCGColorChange", "put HotspotSize"}));
    EXPECT_EQ(m_view->value("HotspotSize").vt, VT_I2);
    EXPECT_EQ(m_view->value("HotspotSize").toShort(), 12);
    EXPECT_EQ(configuration(), allOf("5", "12", "0", "0"));
    EXPECT_FALSE(m_model->BottomAxis.Labels.RoundFirstLabel);

    control<QCheckBox>(form, "rndchk").setChecked(true);
    form.Apply();
    EXPECT_EQ(configuration()["GridRounding"], "1");
    EXPECT_TRUE(m_model->BottomAxis.Labels.RoundFirstLabel);
    close(form);
}

TEST_F(PreferencesFormTest, AHotSpotThatIsNoWholeNumberStopsApplyAfterTheColours) {
    for (const char* entry : {"abc", "2.5", "", "70000"}) {
        configure(allOf("1", "8", "1", "1"));
        setSystemColors(65535, 255);
        auto& form = open();
        viewerformstest::onSelectorShown([](viewerforms::frm16Color& selector) {
            viewerformstest::pickAndClose(selector, 2, SelectorClose::ApplyButton);
        });
        form.ChoosePeakColor();
        control<QLineEdit>(form, "hspottxt").setText(entry);
        control<QLineEdit>(form, "AVGtxt").setText("4");
        control<QCheckBox>(form, "rndchk").setChecked(false);
        m_boxes->push(ui::Answer::Ok);
        m_view->clearLog();
        form.Apply();
        ASSERT_FALSE(m_boxes->questions().empty());
        EXPECT_EQ(m_boxes->questions().back().text,
                  "The hot spot area size field must be a valid number.  The hot spot size was "
                  "not changed.")
            << entry;
        EXPECT_EQ(systemColors(), (std::pair<LONG, LONG>{65535, 32768})) << entry;
        EXPECT_EQ(m_view->log(), std::vector<std::string>{"call PKCGColorChange"}) << entry;
        EXPECT_EQ(configuration(), allOf("1", "8", "1", "1")) << entry;
        EXPECT_TRUE(m_model->BottomAxis.Labels.RoundFirstLabel) << entry;
        close(form);
    }
}

TEST_F(PreferencesFormTest, AnAveragingThatIsNoWholeNumberIsNotStored) {
    configure(allOf("3", "8", "1", "1"));
    auto& form = open();
    control<QLineEdit>(form, "AVGtxt").setText("many");
    control<QLineEdit>(form, "hspottxt").setText(" 10 ");
    m_boxes->push(ui::Answer::Ok);
    form.Apply();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "The end point averaging field must be a valid number.  The averaging was not "
              "changed.");
    EXPECT_EQ(configuration(), allOf("3", "10", "1", "1"));
    close(form);
}

TEST_F(PreferencesFormTest, AColourClosedWithCloseLeavesTheBoxAndExitStoresNothing) {
    auto& form = open();
    for (const auto how : {SelectorClose::CloseButton, SelectorClose::Frame}) {
        viewerformstest::onSelectorShown([how](viewerforms::frm16Color& selector) {
            viewerformstest::pickAndClose(selector, 15, how);
        });
        form.ChooseBackGroundColor();
    }
    EXPECT_EQ(backColor(form, "bgLineTxt"), 16777215); // by the frame: the pick stands
    viewerformstest::onSelectorShown([](viewerforms::frm16Color& selector) {
        viewerformstest::pickAndClose(selector, 0, SelectorClose::CloseButton);
    });
    form.ChooseBackGroundColor();
    EXPECT_EQ(backColor(form, "bgLineTxt"), 16777215);
    control<QPushButton>(form, "cmdExit").click();
    EXPECT_FALSE(forms::IsFormLoaded("frmPref"));
    EXPECT_EQ(systemColors(), (std::pair<LONG, LONG>{65535, 255}));
    EXPECT_TRUE(m_view->log().empty());
    formstest::deleteDeferred();
}

TEST_F(PreferencesFormTest, AdvancedAxesSetupAsksTheView) {
    auto& form = open();
    control<QPushButton>(form, "cmdAdjAxes").click();
    EXPECT_EQ(m_view->log(), std::vector<std::string>{"call ShowAdjustAxesForm"});
    close(form);
}

} // namespace
