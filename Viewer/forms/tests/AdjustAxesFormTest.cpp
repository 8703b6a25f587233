#include "Viewer/forms/AdjustAxesForm.h"

#include "ViewChartDialogFixture.h"
#include "Viewer/prefs/DynamicPref.h"
#include "platform/forms/OleColor.h"
#include "platform/vb/Error.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr OLE_COLOR lightCyan = 0xFFFFC0;
constexpr OLE_COLOR white = 0xFFFFFF;
const char* const notNumeric = "The value in either XIncrement or YIncrement Box must be numeric.  "
                               "Please correct and try again";

// The window opened as the view opens it, on the view's preferences and a real chart. The kept
// ranges are 280 to 300.5 eV (bottom: AutoCoarse 5, AutoFine 2) and 0 to 3456 counts (left:
// AutoCoarse 500, AutoFine 200).
class AdjustAxesFormTest : public viewerformstest::ViewChartDialogTest {
protected:
    AdjustAxesFormTest() {
        setRanges(280, 300.5, 0, 3456);
        m_model->BottomAxis.Increment = 7;
        m_model->LeftAxis.Increment = 9;
    }

    void setRanges(double xmin, double xmax, double ymin, double ymax) {
        com::check(m_pref->UpdateXMinMax(&xmin, &xmax));
        com::check(m_pref->UpdateYMinMax(&ymin, &ymax));
    }
    void open(SHORT xmode, SHORT ymode) {
        com::check(m_pref->put_XMode(xmode));
        com::check(m_pref->put_YMode(ymode));
        ViewChartDialogTest::open(m_form);
    }

    QComboBox& list(const char* name) { return *m_form.findChild<QComboBox*>(name); }
    QLineEdit& box(const char* name) { return *m_form.findChild<QLineEdit*>(name); }
    void click(const char* name) { m_form.findChild<QPushButton*>(name)->click(); }
    static OLE_COLOR backColor(const QWidget& widget) {
        return forms::oleFromColor(widget.palette().color(QPalette::Base));
    }
    SHORT xmode() const { return read(&_DynamicPref::get_XMode); }
    SHORT ymode() const { return read(&_DynamicPref::get_YMode); }

    viewerforms::frmAdjAxis m_form;
};

TEST_F(AdjustAxesFormTest, ShowsItsCaptionsListsAndButtons) {
    EXPECT_EQ(m_form.objectName(), "frmAdjAxis");
    EXPECT_EQ(m_form.windowTitle(), "Adjust Axes Scales");
    EXPECT_EQ(m_form.findChild<QGroupBox*>()->title(), "Methods for Setting Scale");
    QStringList labels;
    for (const auto* label : m_form.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels,
              QStringList({"X Axis Setting", "X Increment", "Y Axis Setting", "Y Increment"}));
    for (const char* name : {"cboXMode", "cboYMode"}) {
        QStringList entries;
        for (int i = 0; i < list(name).count(); ++i)
            entries << list(name).itemText(i);
        EXPECT_EQ(entries, QStringList({"Auto", "AutoCoarse", "AutoFine", "Fixed"})) << name;
    }
    EXPECT_EQ(box("txtYInc").maxLength(), 15);
    for (const char* name : {"cmdApply", "cmdOK", "cmdCancel"})
        EXPECT_EQ(m_form.findChild<QPushButton*>(name)->text(), QString(name).mid(3));
}

// Both axes opened in each mode: the entry shown and the increment box that goes with it.
TEST_F(AdjustAxesFormTest, OpensWithTheStoredModes) {
    struct Case {
        SHORT mode;
        const char *entry, *xText, *yText;
        OLE_COLOR color;
        bool enabled;
    };
    const Case cases[] = {
        {Auto, "Auto", "1", "1", lightCyan, false},
        {AUTO_FINE, "AutoCoarse", "5", "500", lightCyan, true},
        {AUTO_COARSE, "AutoFine", "2", "200", lightCyan, true},
        {FIXED, "Fixed", "Enter X Inc", "Enter Y Inc", white, true},
    };
    for (const auto& c : cases) {
        viewerforms::frmAdjAxis form;
        com::check(m_pref->put_XMode(c.mode));
        com::check(m_pref->put_YMode(c.mode));
        ViewChartDialogTest::open(form);
        for (const auto& [listName, boxName, text] : {std::tuple{"cboXMode", "txtXInc", c.xText},
                                                      std::tuple{"cboYMode", "txtYInc", c.yText}}) {
            const auto& entries = *form.findChild<QComboBox*>(listName);
            const auto& increment = *form.findChild<QLineEdit*>(boxName);
            EXPECT_EQ(entries.currentText(), c.entry) << listName;
            EXPECT_EQ(backColor(entries), lightCyan) << listName;
            EXPECT_EQ(increment.text(), text) << c.entry;
            EXPECT_EQ(backColor(increment), c.color) << c.entry;
            EXPECT_EQ(increment.isEnabled(), c.enabled) << c.entry;
        }
        EXPECT_EQ(xmode(), c.mode);
        EXPECT_EQ(ymode(), c.mode);
    }
}

TEST_F(AdjustAxesFormTest, OpeningInAutoFineComputesTheBottomIncrementOfTheKeptRange) {
    open(AUTO_COARSE, Auto);
    EXPECT_EQ(list("cboXMode").currentText(), "AutoFine");
    EXPECT_EQ(box("txtXInc").text(), "2");
    EXPECT_DOUBLE_EQ(read(&_DynamicPref::get_XInc), 2);
}

TEST_F(AdjustAxesFormTest, AutoCoarseTakesTheLargerCandidateOfTheKeptRange) {
    open(Auto, Auto);
    setRanges(280, 300.5, 0, 96); // a refresh of the view meanwhile
    list("cboYMode").setCurrentIndex(1);
    EXPECT_EQ(box("txtYInc").text(), "500");
    EXPECT_EQ(ymode(), AUTO_FINE);
    EXPECT_FALSE(box("txtYInc").isEnabled()) << "the box keeps the state of Auto";
    list("cboYMode").setCurrentIndex(2);
    EXPECT_EQ(box("txtYInc").text(), "200");
    EXPECT_EQ(ymode(), AUTO_COARSE);
    EXPECT_DOUBLE_EQ(read(&_DynamicPref::get_YMax), 3456) << "the kept range is stored again";
}

// The box of an axis at Auto shows 1; Apply gives the axis the chart's automatic spacing
// (increment 0), so that an axis smeared by a small fixed increment gets its round steps back.
TEST_F(AdjustAxesFormTest, AutoShowsOneAndApplyGivesTheAutomaticSpacing) {
    open(AUTO_FINE, AUTO_FINE);
    list("cboYMode").setCurrentIndex(0);
    EXPECT_EQ(box("txtYInc").text(), "1");
    EXPECT_FALSE(box("txtYInc").isEnabled());
    EXPECT_EQ(backColor(box("txtYInc")), lightCyan);
    EXPECT_EQ(ymode(), Auto);
    formstest::grab(m_form, "AdjustAxesAuto");
    m_model->LeftAxis.Increment = 0.001; // as a Fixed increment left it
    click("cmdApply");
    EXPECT_DOUBLE_EQ(m_model->LeftAxis.Increment, 0);
    EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 5);
    EXPECT_EQ(m_repaints, 1);
    EXPECT_TRUE(m_form.loaded()) << "Apply leaves the window open";
}

TEST_F(AdjustAxesFormTest, FixedWaitsForTheIncrementThatApplySets) {
    open(AUTO_FINE, AUTO_FINE);
    list("cboXMode").setCurrentIndex(3);
    EXPECT_EQ(box("txtXInc").text(), "Enter X Inc");
    EXPECT_EQ(backColor(box("txtXInc")), white);
    EXPECT_TRUE(box("txtXInc").isEnabled());
    EXPECT_EQ(xmode(), FIXED);
    box("txtXInc").setText("0.25");
    click("cmdApply");
    EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 0.25);
    EXPECT_DOUBLE_EQ(m_model->LeftAxis.Increment, 500);
}

TEST_F(AdjustAxesFormTest, ApplyOfTextThatIsNoNumberChangesNothing) {
    struct Case {
        const char *xText, *yText;
    };
    const Case cases[] = {{"Enter X Inc", "500"}, {"5", "Enter Y Inc"}, {"", "500"}, {"5", "1x"}};
    open(FIXED, FIXED);
    for (const auto& c : cases) {
        box("txtXInc").setText(c.xText);
        box("txtYInc").setText(c.yText);
        m_boxes->push(ui::Answer::Ok);
        click("cmdApply");
        ASSERT_FALSE(m_boxes->questions().empty());
        EXPECT_EQ(m_boxes->questions().back().text, notNumeric);
        EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 7) << c.xText << " " << c.yText;
        EXPECT_DOUBLE_EQ(m_model->LeftAxis.Increment, 9) << c.xText << " " << c.yText;
    }
    EXPECT_EQ(m_boxes->questions().size(), std::size(cases));
    EXPECT_EQ(m_repaints, 0);
}

TEST_F(AdjustAxesFormTest, CancelRestoresBothModesAndAppliesThem) {
    open(AUTO_FINE, AUTO_COARSE);
    list("cboXMode").setCurrentIndex(3);
    list("cboYMode").setCurrentIndex(0);
    ASSERT_EQ(xmode(), FIXED);
    ASSERT_EQ(ymode(), Auto);
    click("cmdCancel");
    EXPECT_EQ(xmode(), AUTO_FINE);
    EXPECT_EQ(ymode(), AUTO_COARSE);
    EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 5);
    EXPECT_DOUBLE_EQ(m_model->LeftAxis.Increment, 200);
    EXPECT_EQ(m_repaints, 1);
    EXPECT_FALSE(m_form.loaded());
    EXPECT_FALSE(m_form.isVisible());
}

TEST_F(AdjustAxesFormTest, CancelOfAWindowOpenedInFixedAsksForANumber) {
    open(FIXED, Auto);
    list("cboXMode").setCurrentIndex(1);
    m_boxes->push(ui::Answer::Ok);
    click("cmdCancel");
    EXPECT_EQ(xmode(), FIXED);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, notNumeric);
    EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 7);
    EXPECT_FALSE(m_form.loaded());
}

// OK and the window's own close button keep what the last Apply set and the modes last chosen.
TEST_F(AdjustAxesFormTest, ClosingKeepsTheLastAppliedIncrementsAndTheChosenModes) {
    for (const bool byFrame : {false, true}) {
        viewerforms::frmAdjAxis form;
        com::check(m_pref->put_XMode(AUTO_FINE));
        com::check(m_pref->put_YMode(AUTO_FINE));
        ViewChartDialogTest::open(form);
        form.findChild<QPushButton*>("cmdApply")->click();
        form.findChild<QComboBox*>("cboXMode")->setCurrentIndex(2);
        if (byFrame)
            form.close();
        else
            form.findChild<QPushButton*>("cmdOK")->click();
        EXPECT_FALSE(form.loaded()) << byFrame;
        EXPECT_EQ(xmode(), AUTO_COARSE) << byFrame;
        EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 5) << byFrame;
        EXPECT_DOUBLE_EQ(m_model->LeftAxis.Increment, 500) << byFrame;
    }
}

TEST_F(AdjustAxesFormTest, AStoredModeWithoutAnEntryLeavesTheListUnselected) {
    com::check(m_pref->put_XInc(0.5));
    open(7, Auto);
    EXPECT_EQ(list("cboXMode").currentIndex(), -1);
    EXPECT_EQ(box("txtXInc").text(), "0.5") << "the stored increment";
    EXPECT_EQ(xmode(), 7);
    click("cmdApply");
    EXPECT_DOUBLE_EQ(m_model->BottomAxis.Increment, 0.5);
    list("cboXMode").setCurrentIndex(2);
    click("cmdCancel");
    EXPECT_EQ(xmode(), 7) << "Cancel restores it";
}

TEST_F(AdjustAxesFormTest, SetupBeforeTheViewSetItsReferencesFails) {
    try {
        m_form.AfterLoadSetup();
        ADD_FAILURE() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errObjectNotSet);
    }
}

} // namespace
