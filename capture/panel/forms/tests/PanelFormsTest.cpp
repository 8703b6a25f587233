// The control panel room's windows offscreen, over the registered servers and the spectrometer
// simulator: a scan started and watched through the panel's widgets with the timers on the event
// loop, Exit, the readout's keys, the configuration editor's tabs and the signature windows. With
// VELTRO_GRAB_DIR naming a folder, the windows are saved there as PNG files.
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/globals/forms/QtTimerDriver.h"
#include "capture/panel/forms/NoticeForms.h"
#include "capture/panel/forms/RegistryEditorForm.h"
#include "capture/panel/forms/SignatureForms.h"
#include "capture/panel/forms/VezoControlPanelForm.h"
#include "capture/panel/tests/PanelFixture.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/thread/qt/QtEventLoop.h"
#include "platform/vb/Conversions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cmath>

namespace {

using namespace paneltest;
using capture::panelforms::VezoControlPanelForm;

// A main window that records its tools' marks.
class MarkingHost : public capture::MainWindowHost {
public:
    MarkingHost() : m_previous(capture::SetMainWindowHost(this)) {}
    ~MarkingHost() override { capture::SetMainWindowHost(m_previous); }
    void SetToolChecked(const std::string& tool, bool checked) override {
        marks.push_back(tool + (checked ? " on" : " off"));
    }
    std::vector<std::string> marks;

private:
    capture::MainWindowHost* m_previous;
};

class PanelFormsTest : public formstest::WithApplication, public PanelFixture {
protected:
    PanelFormsTest() { capture::SetProgramFolder(m_electronics.dir().path()); }
    ~PanelFormsTest() override {
        forms::Forms::unloadAll(forms::UnloadMode::AppWindows);
        formstest::deleteDeferred();
        capture::SetProgramFolder({});
    }
    static void typeInto(QWidget& form, const char* field, const char* text) {
        auto& box = formstest::child<QLineEdit>(form, field);
        box.setFocus();
        box.selectAll();
        QTest::keyClicks(&box, text);
    }
    static void chooseIn(QWidget& form, const char* list, const char* text) {
        auto& combo = formstest::child<QComboBox>(form, list);
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << text;
        combo.setFocus();
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    thread::qt::EventLoopJoin m_join;
    capture::globalsforms::QtTimerDriver m_timers;
    MarkingHost m_host;
};

TEST_F(PanelFormsTest, AScanRunsFromThePanelsWidgetsAndTheChartShowsIt) {
    VezoControlPanelForm form(panel);
    panel.Form_Load();
    form.resize(1100, 620);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), " VEZO Control Panel");
    formstest::child<QCheckBox>(form, "chkXrayOperate").click();
    EXPECT_EQ(panel.chkXrayOperate.Value(), 1);
    formstest::child<QCheckBox>(form, "chkScan").click();
    EXPECT_EQ(panel.lblWW.Caption(), "Wnd Width");
    EXPECT_EQ(formstest::child<QLabel>(form, "lblWW").text(), "Wnd Width");
    EXPECT_FALSE(formstest::child<QPushButton>(form, "cmdTime").isVisible());
    typeInto(form, "txtEvstp", "0.1");
    typeInto(form, "txtWW", "12");
    typeInto(form, "txtCBE", "86");
    chooseIn(form, "cboRes", "2");
    chooseIn(form, "cboAcqt", "10");
    typeInto(form, "txtScans", "2");
    formstest::child<QPushButton>(form, "cmdStart").setFocus(); // the scans field is checked
    EXPECT_EQ(panel.lngNpts(), 121);
    QTest::mouseClick(&formstest::child<QPushButton>(form, "cmdStart"), Qt::LeftButton);
    EXPECT_TRUE(formstest::child<QLabel>(form, "ScanIndicator").isVisible());
    EXPECT_FALSE(formstest::child<QComboBox>(form, "cboAperture").isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.Timer1.Enabled(); }, 60000));
    EXPECT_FALSE(formstest::child<QLabel>(form, "ScanIndicator").isVisible());
    EXPECT_TRUE(formstest::child<QComboBox>(form, "cboAperture").isEnabled());
    const chart::Series& series = form.chartWidget().chart().SeriesList.at(0);
    EXPECT_EQ(series.Count(), 121);
    EXPECT_GT(*std::max_element(series.YValues.begin(), series.YValues.end()), 0);

    // The mouse over the chart names the point in the title.
    chart::ChartWidget& chart = form.chartWidget();
    const int x = chart.chart().CalcPosValue(chart::AxisKind::Bottom, 84.0);
    QTest::mouseMove(&chart, QPoint(x, chart.height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.vSelPoint() == 40; }, 2000));
    chart.repaint();
    EXPECT_EQ(chart.chart().Header.Text.at(0).substr(0, 7), "84.00, ");
    chart.repaint();
    formstest::grab(form, "frmVezoControlPnl");

    QTest::mouseClick(&formstest::child<QPushButton>(form, "cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(panel.Loaded());
    EXPECT_EQ(m_host.marks.front(), "mnuVezoCntPnl off");
}

TEST_F(PanelFormsTest, EveryDrawOfTheChartTitlesThePointUnderTheMouse) {
    VezoControlPanelForm form(panel);
    panel.Form_Load();
    form.resize(1100, 620);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    chart::ChartWidget& widget = form.chartWidget();
    chart::Chart& c = widget.chart();
    // Each draw as it reached the screen: its title, and the point the panel marked then.
    std::vector<std::pair<std::string, std::string>> draws;
    const auto recording = c.OnAfterDraw.subscribe([&] {
        const chart::Series& series = c.SeriesList.at(0);
        const int32_t point = panel.vSelPoint();
        if (point < 0 || point >= series.Count() || c.Header.Text.empty())
            return;
        const std::size_t at = std::size_t(point);
        draws.emplace_back(c.Header.Text[0], vb::Format(series.XValues[at], "0.00") + ", " +
                                                 vb::Format(series.YValues[at], "0."));
    });
    const auto drawn = [&](std::size_t before) {
        return QTest::qWaitFor([&] { return draws.size() > before; }, 2000);
    };
    const auto scan = [&](const char* centre) {
        typeInto(form, "txtCBE", centre);
        formstest::child<QPushButton>(form, "cmdStart").setFocus();
        QTest::mouseClick(&formstest::child<QPushButton>(form, "cmdStart"), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !panel.Timer1.Enabled(); }, 60000);
    };
    formstest::child<QCheckBox>(form, "chkXrayOperate").click();
    formstest::child<QCheckBox>(form, "chkScan").click();
    typeInto(form, "txtEvstp", "0.1");
    typeInto(form, "txtWW", "12");
    chooseIn(form, "cboRes", "2");
    chooseIn(form, "cboAcqt", "10");
    typeInto(form, "txtScans", "2");
    ASSERT_TRUE(scan("86"));
    // The mouse over the doublet's two lines, one after the other: the first draw after the
    // panel has taken the point under the mouse names it.
    int32_t selected = panel.vSelPoint();
    std::size_t moved = 0;
    const auto moves = c.OnMouseMove.subscribe([&](int32_t, int32_t, int32_t) {
        if (panel.vSelPoint() != selected)
            selected = panel.vSelPoint(), moved = draws.size();
    });
    for (const double energy : {84.0, 87.7}) {
        const int x = c.CalcPosValue(chart::AxisKind::Bottom, energy);
        QTest::mouseMove(&widget, QPoint(x, widget.height() / 2));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const double at = c.SeriesList.at(0).XValues.at(std::size_t(selected));
                return std::fabs(at - energy) < 0.1 && draws.size() > moved;
            },
            2000))
            << energy;
        EXPECT_NEAR(std::stod(draws[moved].first), energy, 0.1);
    }
    // A scan over another window labels the chart anew: its first draws name the new point.
    const std::size_t before = draws.size();
    ASSERT_TRUE(scan("90"));
    ASSERT_TRUE(drawn(before));
    formstest::grab(form, "frmVezoControlPnl_title");
    ASSERT_FALSE(draws.empty());
    for (const auto& [shown, marked] : draws)
        EXPECT_EQ(shown, marked) << "a draw titled another point than it marked";
}

TEST_F(PanelFormsTest, TheCloseBoxAsksDuringACollectionAndNoKeepsTheWindow) {
    VezoControlPanelForm form(panel);
    panel.Form_Load();
    form.show();
    panel.chkScan.SetValue(1);
    type(panel.txtScans, "40");
    panel.cmdStart.click();
    ASSERT_EQ(modeNow(), AcqModeScanned);
    m_boxes->push(ui::Answer::No);
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(panel.Loaded());
    m_boxes->push(ui::Answer::Yes);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(modeNow(), AcqModeNone);
}

TEST_F(PanelFormsTest, TheReadoutFillsItsWindowAndF2OrEscapeClosesIt) {
    auto& readout = capture::panelforms::ShowBigDisplay();
    EXPECT_TRUE(GlobalModule::IsFormLoaded("bigdisplay"));
    capture::panel::ShowOnBigDisplay("Count Rate:     12");
    auto& text = formstest::child<QPlainTextEdit>(readout, "stat1");
    EXPECT_EQ(text.toPlainText(), "Count Rate:     12");
    EXPECT_EQ(text.font().pointSize(), 48);
    readout.resize(700, 300);
    QTest::qWait(1);
    EXPECT_EQ(text.size(), readout.size());
    formstest::grab(readout, "BigDisplay");
    QTest::keyClick(&text, Qt::Key_F2);
    EXPECT_FALSE(readout.isVisible());
    EXPECT_FALSE(GlobalModule::IsFormLoaded("BigDisplay"));
    EXPECT_EQ(m_host.marks, std::vector<std::string>{"mnuBigDisp off"});
    capture::panelforms::ShowBigDisplay();
    QTest::keyClick(&readout, Qt::Key_Escape);
    EXPECT_FALSE(GlobalModule::IsFormLoaded("BigDisplay"));
}

TEST_F(PanelFormsTest, TheNoticesAndTheEditorsTabs) {
    // The interface-failure notice and the spot-type dialog, as the program shows them.
    capture::panelforms::QtPanelWindows windows;
    QTimer::singleShot(0, [] {
        if (QWidget* notice = forms::Forms::find("frmUSBFailure")) {
            formstest::grab(*notice, "frmUSBFailure");
            formstest::child<QPushButton>(*notice, "Command1").click();
        }
    });
    panel.Form_Load();
    panel.EndInterfaceFail();
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmUSBFailure"));
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = forms::Forms::find("frmConfSpot")) {
            formstest::grab(*dialog, "frmConfSpot");
            formstest::child<QRadioButton>(*dialog, "Option1_2").click();
            formstest::child<QPushButton>(*dialog, "cmbClose").click();
        }
    });
    capture::panel::frmConfSpot spot;
    capture::panel::panelWindows().ShowModal(spot);
    EXPECT_EQ(capture::glb_SpotType(), 2);

    auto& editor = capture::panelforms::ShowRegistryEditor();
    EXPECT_EQ(editor.windowTitle(), "Capture Settings");
    EXPECT_TRUE(editor.frame(1).isVisible());
    EXPECT_FALSE(editor.frame(0).isVisible());
    formstest::grab(editor, "frmRegistry_xrays");
    auto& tabs = formstest::child<QTabBar>(editor, "TabStrip1");
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(0).center());
    EXPECT_TRUE(editor.frame(0).isVisible());
    EXPECT_FALSE(editor.frame(1).isVisible());
    formstest::grab(editor, "frmRegistry_detector");
    QTest::mouseClick(&formstest::child<QPushButton>(editor, "cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(PanelFormsTest, TheSignatureWindowShowsItsFileAndItsHistory) {
    capture::panelforms::QtPanelWindows windows;
    auto& signature = capture::panelforms::ShowSignature(nullptr, nullptr);
    EXPECT_EQ(formstest::child<QLabel>(signature, "SigPath").text().toStdString(),
              (m_electronics.dir().path() / "sig.txt").string())
        << "the server's configuration names the folder's flat file";
    formstest::grab(signature, "frmSignature");
    QTest::mouseClick(&formstest::child<QPushButton>(signature, "SaveBtn"), Qt::LeftButton);
    QTest::mouseClick(&formstest::child<QPushButton>(signature, "ShowBtn"), Qt::LeftButton);
    QWidget* history = forms::Forms::find("frmShowAllSig");
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    formstest::grab(*history, "frmShowAllSig");
    QTest::mouseClick(&formstest::child<QPushButton>(*history, "cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(history->isVisible());
    QTest::mouseClick(&formstest::child<QPushButton>(signature, "EndBtn"), Qt::LeftButton);
    EXPECT_FALSE(signature.isVisible());
}

} // namespace
