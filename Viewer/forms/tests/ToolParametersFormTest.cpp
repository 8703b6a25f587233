// The tool parameters window offscreen: it shows the frame of the model's tool, its controls reach
// the model's control events and click lists, and its close box is the model's. With
// VELTRO_SHOTS naming a folder, the window of each tool is saved there.
#include "Viewer/forms/ToolParametersForm.h"

#include "Viewer/ViewerState.h"
#include "Viewer/modes/ToolParameters.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using viewer::ToolParameters;
using viewerforms::frmToolParameters;

class ToolParametersFormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    ToolParametersFormTest() {
        viewer::ResetViewerState();
        viewerforms::installToolParametersForm();
        reg::Key installed;
        EXPECT_EQ(installed.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro"), ERROR_SUCCESS);
    }
    ~ToolParametersFormTest() override {
        if (viewer::IsFormLoaded(ToolParameters::FormName)) {
            model().setEnteringAnotherToolMode(true);
            model().Unload();
        }
        viewer::ResetViewerState();
        formstest::deleteDeferred();
        viewer::setLibraryFormWindowFactory(ToolParameters::FormName, {});
    }

    static ToolParameters& model() { return viewer::toolParameters(); }
    static frmToolParameters* window() {
        return dynamic_cast<frmToolParameters*>(forms::Forms::find("frmToolParameters"));
    }
    // The window of a tool as a tool mode shows it, once the model's changes are shown.
    static frmToolParameters& shownFor(const char* code) {
        model().Load();
        model().SetFormMode(code);
        model().Show();
        QApplication::processEvents();
        frmToolParameters* form = window();
        EXPECT_TRUE(form);
        return *form;
    }
    static void shot(QWidget& form, const std::string& name) {
        const char* folder = std::getenv("VELTRO_SHOTS");
        if (!folder || !*folder)
            return;
        form.grab().save(QString::fromStdString(
            (std::filesystem::path(folder) / ("tool-parameters-" + name + ".png")).string()));
    }

    testsupport::ScopedRegistry m_registry;
};

TEST_F(ToolParametersFormTest, TheWindowShowsTheFrameOfTheTool) {
    struct Case {
        const char* code;
        QGroupBox& (frmToolParameters::*frame)();
        bool secondary;
    };
    const std::array<QGroupBox& (frmToolParameters::*)(), 6> frames{
        &frmToolParameters::fmAddMode, &frmToolParameters::fmSubMode,
        &frmToolParameters::fmInt,     &frmToolParameters::fmDiff,
        &frmToolParameters::fmSmooth,  &frmToolParameters::fmSatPrams};
    for (const Case& c : {Case{"AS", frames[0], true}, Case{"SS", frames[1], true},
                          Case{"IS", frames[2], false}, Case{"DS", frames[3], false},
                          Case{"S", frames[4], false}, Case{"ST", frames[5], false}}) {
        frmToolParameters& form = shownFor(c.code);
        EXPECT_TRUE(form.isVisible()) << c.code;
        EXPECT_EQ(form.windowTitle().toStdString(), "Tool Parameters");
        EXPECT_EQ(form.size(), QSize(245, 383)) << "3675 by 5745 twips at 96 dots per inch";
        for (const auto frame : frames)
            EXPECT_EQ((form.*frame)().isVisibleTo(&form), frame == c.frame) << c.code;
        EXPECT_TRUE(form.StoreResults().isVisibleTo(&form));
        EXPECT_EQ(form.chkRemSecondary().isVisibleTo(&form), c.secondary) << c.code;
        EXPECT_EQ(form.txtRegName().text().toStdString(), model().RegName());
        EXPECT_TRUE(form.OptLocation(0).isChecked()) << c.code;
        shot(form, c.code);
        model().setEnteringAnotherToolMode(true);
        model().Unload();
        EXPECT_FALSE(window()) << "the window goes with the model";
        formstest::deleteDeferred();
    }
}

TEST_F(ToolParametersFormTest, TheControlsReachTheModel) {
    frmToolParameters& form = shownFor("ST");
    EXPECT_TRUE(form.optCapValues().isChecked());
    EXPECT_FALSE(form.txtNearPk().isEnabled());
    EXPECT_FALSE(form.chkFilterOn().isEnabled());

    form.optToolValues().click();
    EXPECT_EQ(model().UseCaptureValues(), 0);
    EXPECT_TRUE(form.optToolValues().isChecked());
    EXPECT_FALSE(form.optCapValues().isChecked());
    form.chkFilterOn().click();
    EXPECT_EQ(model().FilterOn(), 1);
    EXPECT_TRUE(form.txtNearPk().isEnabled());
    EXPECT_EQ(form.txtNearPk().palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::HighlightedText))
        << "an enabled box is white";
    form.txtNearPk().selectAll();
    QTest::keyClicks(&form.txtNearPk(), "0.5");
    EXPECT_EQ(model().TrnNearPk(), 0.5);
    form.OptLocation(1).click();
    EXPECT_EQ(model().OldName(), 1);
    EXPECT_FALSE(form.txtRegName().isEnabled());
    form.chkRemSource().click();
    EXPECT_EQ(model().RemoveOrig(), 1);
    shot(form, "ST-changed");

    int executed = 0;
    const chart::Subscription binding = model().cmdExecute.subscribe([&] { ++executed; });
    QTest::keyClick(&form, Qt::Key_Return);
    form.cmdExecute().click();
    EXPECT_EQ(executed, 2) << "Enter presses \"&Do It\"";
}

TEST_F(ToolParametersFormTest, TheAlignmentButtonsAndTheSmoothingBoxReachTheModel) {
    int shifts = 0;
    const chart::Subscription shift = model().cmdShift.subscribe([&] { ++shifts; });
    const chart::Subscription scale = model().cmdScale.subscribe([&] { shifts += 10; });
    frmToolParameters& form = shownFor("SS");
    form.cmdShift().click();
    form.cmdScale().click();
    EXPECT_EQ(shifts, 11);
    model().setEnteringAnotherToolMode(true);
    model().Unload();
    formstest::deleteDeferred();

    frmToolParameters& smooth = shownFor("S");
    smooth.optSmooth(1).click();
    EXPECT_EQ(model().SmoothStyle(), 1);
    smooth.txtSmoothPts().setFocus();
    smooth.txtSmoothPts().selectAll();
    QTest::keyClicks(&smooth.txtSmoothPts(), "10");
    EXPECT_EQ(model().SmoothPoints(), 8) << "taken when the box is left";
    smooth.txtRegName().setFocus(); // leaves the box
    EXPECT_EQ(model().SmoothPoints(), 10);
}

TEST_F(ToolParametersFormTest, TheCloseBoxUnloadsTheModelAndSavesItsPreferences) {
    frmToolParameters& form = shownFor("DS");
    QTest::keyClicks(&form.txtRegName(), "x");
    form.close();
    EXPECT_FALSE(model().loaded());
    EXPECT_FALSE(window());
    formstest::deleteDeferred();
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\AnalyPrefs\\Differentiate"),
              ERROR_SUCCESS);
    std::string name;
    reg::getString(key.get(), "RegName", &name);
    EXPECT_EQ(name, "Differentiatex");
}

} // namespace
