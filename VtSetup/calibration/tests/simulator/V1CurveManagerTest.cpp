// The V1 Curves tab's rules on the registered controller: loading the sheet, the cells the
// operator may edit and their marks, the review of a curve, "Calculate" and "Update registry"
// on typed values, the count-rate display, the test's preparation and skips, and the set-up
// saved with the form.
#include "VtSetup/calibration/V1CurveManager.h"

#include "VtSetup/calibration/V1TestParams.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "common/CFormat.h"
#include "common/Exception.h"

namespace {

using namespace calibtest;
using vtsetup::V1CurveManager;

class V1CurveManagerTest : public CalibrationFixture {
protected:
    V1CurveManagerTest() : CalibrationFixture({}) {}

    V1CurveManager& tab() {
        return *static_cast<V1CurveManager*>(m_form->Tab(vtsetup::SetupPage::V1Curves));
    }
    sheet::F1Book& book() { return tab().SheetV1Params; }
    int box(int record) {
        return book().ObjId(
            common::cformat("CB_V1_R%d%s", record / 2 + 1, record % 2 ? "HBE" : "LBE"));
    }
    const std::vector<std::string>& log() { return tab().MemoV1.lines(); }
};

TEST_F(V1CurveManagerTest, TheSheetLoadsTheStoredSetUpAndTheServersVr) {
    vtsetup::V1TestParamSet stored = vtsetup::DefaultV1Params();
    stored[2] = {true, 290, 760, 900, 20, 12};
    vtsetup::SaveV1Params(stored);
    openForm();
    const int row = V1CurveManager::ParamRow(1, 0);
    EXPECT_EQ(book().NumberRC(row, 6), 290);
    EXPECT_EQ(book().NumberRC(row, 7), 760);
    EXPECT_EQ(book().NumberRC(row, 10), 12);
    EXPECT_EQ(book().ObjValue(box(2)), 1);
    EXPECT_EQ(book().ObjValue(box(0)), 0);
    EXPECT_EQ(book().ObjValue(box(6)), 1);
    double v0 = 0, v1 = 0;
    ASSERT_EQ(m_controller->CalculateV0V1ByRes(290, 1, &v0, &v1), S_OK);
    EXPECT_NEAR(book().NumberRC(row, 12), v0, 1e-9);
    EXPECT_FALSE(book().TextRC(1, 12).empty()) << "today's date";
    EXPECT_EQ(book().TextRC(V1CurveManager::ParamRow(3, 1), 3), "High BE");
    EXPECT_EQ(book().TextRC(V1CurveManager::ParamRow(3, 0), 2), "RES 4");
    EXPECT_EQ(book().ObjText(V1CurveManager::BT_Run), "Run Test");
    // The registry's slopes and intercepts, as the configuration holds them.
    EXPECT_EQ(book().NumberRC(19, 9), 0.423228);
    EXPECT_EQ(book().NumberRC(22, 10), 217.363701);
    expectNoUnscriptedBoxes();
}

TEST_F(V1CurveManagerTest, EditsReviewsAndTheSetUpSavedWithTheForm) {
    openForm();
    // Cells outside the editable ones are refused silently.
    EXPECT_FALSE(book().UserEntry(4, 6, "x")) << "a heading";
    EXPECT_FALSE(book().UserEntry(V1CurveManager::ParamRow(0, 0), 12, "5")) << "Vr";
    EXPECT_EQ(book().TextRC(4, 6), "Test BE");
    // A typed V1 max is marked; cleared, the mark goes.
    const int row = V1CurveManager::ParamRow(2, 1);
    ASSERT_TRUE(book().UserEntry(row, 11, "300"));
    book().SetActiveCell(row, 11);
    EXPECT_EQ(book().GetPattern().foreground, V1CurveManager::HandEditedColour);
    ASSERT_TRUE(book().UserEntry(row, 11, ""));
    book().SetActiveCell(row, 11);
    EXPECT_EQ(book().GetPattern().pattern, 0);
    // A test binding energy gives the row's Vr; a bad one is refused with its message.
    ASSERT_TRUE(book().UserEntry(row, 6, "500"));
    double v0 = 0, v1 = 0;
    ASSERT_EQ(m_controller->CalculateV0V1ByRes(500, 2, &v0, &v1), S_OK);
    EXPECT_NEAR(book().NumberRC(row, 12), v0, 1e-9);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(book().UserEntry(row, 6, "12x"));
    EXPECT_EQ(m_boxes->questions().back().caption, "VeltroSetup");
    EXPECT_EQ(m_boxes->questions().back().text, "Invalid value for test be 12x");
    EXPECT_EQ(book().NumberRC(row, 6), 500);
    // The registry columns accept edits, the next table display rewrites them.
    ASSERT_TRUE(book().UserEntry(19, 9, "7"));
    tab().ShowTable();
    EXPECT_EQ(book().NumberRC(19, 9), 0.423228);

    // Selecting a review cell shows that curve.
    book().UserSelect(V1CurveManager::ParamRow(1, 1), 4);
    EXPECT_EQ(tab().ShownRes, 1);
    EXPECT_EQ(tab().ShownRange, 1);
    EXPECT_EQ(tab().ChartV1->Header.Text.at(0), "Res 2 high be at 0.00 eV");
    book().SetActiveCell(V1CurveManager::ParamRow(1, 1), 4);
    EXPECT_EQ(book().GetPattern().foreground, V1CurveManager::ShownCurveColour);

    // Closing the form saves the set-up as the sheet holds it.
    book().SetObjValue(box(1), 1);
    book().SetNumberRC(V1CurveManager::ParamRow(0, 1), 7, 190);
    m_form.reset();
    vtsetup::V1TestParamSet saved{};
    vtsetup::LoadV1Params(saved);
    EXPECT_TRUE(saved[1].Include);
    EXPECT_EQ(saved[1].V1Start, 190);
    EXPECT_EQ(saved[5].TestBe, 500);
    EXPECT_FALSE(saved[0].Include);
}

TEST_F(V1CurveManagerTest, CalculateAndUpdateRegistryWorkOnTheSheetsNumbers) {
    openForm();
    // Resolution 1 typed by hand; resolution 2 without a V1 max; resolution 3 with equal Vr.
    const auto setRow = [&](int res, int range, const char* v1max, double vr) {
        const int row = V1CurveManager::ParamRow(res, range);
        if (*v1max)
            book().SetNumberRC(row, 11, std::stod(v1max));
        else
            book().SetTextRC(row, 11, "");
        book().SetNumberRC(row, 12, vr);
    };
    setRow(0, 0, "800", 1300);
    setRow(0, 1, "300", 300);
    setRow(1, 0, "", 1300);
    setRow(1, 1, "300", 300);
    setRow(2, 0, "700", 500);
    setRow(2, 1, "600", 500);
    book().SetTextRC(V1CurveManager::ParamRow(3, 0), 11, "n/a");
    tab().MemoV1.clear();
    book().ClickObject(V1CurveManager::BT_Calculate);
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Calculate: skipping res 2 due to invalid value for V1Max at lowbe",
                         "Calculate: skipping res 3 due to Vr being equal at high and low binding "
                         "energies",
                         "Calculate: skipping res 4 due to invalid value for V1Max at lowbe"}));
    EXPECT_NEAR(book().NumberRC(19, 7), 0.5, 1e-12);
    EXPECT_NEAR(book().NumberRC(19, 8), 150, 1e-9);
    EXPECT_EQ(book().TextRC(20, 7), "") << "a skipped resolution is left as it was";

    book().SetNumberRC(20, 8, 99.5); // an intercept typed without its slope
    book().ClickObject(V1CurveManager::BT_Update);
    EXPECT_NEAR(storedNumber("V1SlopeRes1"), 0.5, 1e-6);
    EXPECT_NEAR(storedNumber("V1OffsetRes1"), 150, 1e-6);
    EXPECT_NEAR(storedNumber("V1OffsetRes2"), 99.5, 1e-6);
    EXPECT_NEAR(storedNumber("V1SlopeRes2"), 0.442913, 1e-6) << "the slope's empty cell keeps it";
    EXPECT_NEAR(storedNumber("V1SlopeRes5"), 0.5, 1e-6);
    EXPECT_NEAR(storedNumber("V1OffsetRes5"), 100, 1e-6);
    EXPECT_EQ(book().NumberRC(20, 10), 99.5) << "the registry columns shown again";
}

TEST_F(V1CurveManagerTest, TheCountRateShowsTheNextPowerOfTen) {
    openForm();
    struct RateCase {
        int32_t counts;
        const char* label;
        int bar;
    };
    const RateCase cases[] = {{0, "10^0", 0},
                              {5000, "10^4", 500},
                              {999, "10^3", 999},
                              {1000, "10^3", 1000},
                              {1, "10^0", 1000}};
    vtsetup::TV1Curve curve;
    for (const auto& c : cases) {
        bool stop = true;
        tab().CountRateUpdate(curve, c.counts, stop);
        EXPECT_EQ(tab().CountRate.caption(), c.label) << c.counts;
        EXPECT_EQ(tab().BarV1CountRate.position(), c.bar) << c.counts;
        EXPECT_FALSE(stop);
    }
}

TEST_F(V1CurveManagerTest, TheTestSkipsWhatItCannotPrepareAndRunsNothingWithoutIncludes) {
    openForm();
    for (int k = 0; k < 8; ++k)
        book().SetObjValue(box(k), 0);
    tab().MemoV1.clear();
    book().ClickObject(V1CurveManager::BT_Run);
    EXPECT_EQ(log(), (std::vector<std::string>{"----Beginning V1 calibration scans----"}));
    EXPECT_TRUE(m_form->Idle());

    struct SkipCase {
        int col;
        double value;
        const char* reason;
    };
    const SkipCase cases[] = {
        {10, 0, "Invalid time/step"},
        {9, -1, "V1 step must be positive"},
        {7, -5, "V1 voltages must be positive"},
        {8, 800, "V1 End must be greater than V1 Start"}, // equal to the start
    };
    const int row = V1CurveManager::ParamRow(0, 0);
    book().SetObjValue(box(0), 1);
    for (const auto& c : cases) {
        book().SetNumberRC(row, 7, 800);
        book().SetNumberRC(row, 8, 875);
        book().SetNumberRC(row, 9, 25);
        book().SetNumberRC(row, 10, 30);
        book().SetNumberRC(row, c.col, c.value);
        tab().MemoV1.clear();
        book().ClickObject(V1CurveManager::BT_Run);
        ASSERT_EQ(log().size(), 2u);
        EXPECT_EQ(log()[1], std::string("Skipping res 1 low be: ") + c.reason);
        EXPECT_EQ(book().TextRC(row, 11), "") << "no V1 max";
    }
    // Another procedure running: the test does not start.
    m_form->spState = vtsetup::ST_ACCUMULATING;
    book().ClickObject(V1CurveManager::BT_Run);
    EXPECT_EQ(m_boxes->questions().back().text,
              "Stop ongoing procedures before starting this test");
    m_form->spState = vtsetup::ST_IDLE;
}

TEST_F(V1CurveManagerTest, TheTabCannotBeLeftWhileTheTestRunsAndAnAbortStopsIt) {
    vtsetup::TSpControllerForm& form = openForm();
    for (int k = 0; k < 8; ++k)
        book().SetObjValue(box(k), k == 4 || k == 5 ? 1 : 0);
    ASSERT_TRUE(form.ShowPage(vtsetup::SetupPage::V1Curves));
    bool tried = false;
    m_whileWaiting = [&] {
        if (tried || tab().MemoV1.lines().size() < 4)
            return false;
        tried = true;
        EXPECT_TRUE(tab().Running);
        EXPECT_EQ(form.procState, vtsetup::SP_V1_TEST);
        EXPECT_FALSE(form.ShowPage(vtsetup::SetupPage::Dac));
        EXPECT_EQ(m_boxes->questions().back().text, "Abort V1 test before switching");
        book().ClickObject(V1CurveManager::BT_Calculate); // only beeps
        EXPECT_EQ(form.BeepCount, 1);
        book().ClickObject(V1CurveManager::BT_Run); // "Abort Test"
        return true;
    };
    book().ClickObject(V1CurveManager::BT_Run);
    ASSERT_TRUE(tried);
    EXPECT_NE(std::find(log().begin(), log().end(), "----User Abort----"), log().end());
    EXPECT_FALSE(tab().MemoV1.contains("Starting res 3 high be")) << "no further curve";
    EXPECT_EQ(book().TextRC(V1CurveManager::ParamRow(2, 0), 11), "") << "V1 max unchanged";
    EXPECT_FALSE(tab().Running);
    EXPECT_TRUE(form.Idle());
    EXPECT_TRUE(form.ShowPage(vtsetup::SetupPage::Dac));
    EnumAcquisitionMode mode = AcqModeScanned;
    m_controller->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);
}

} // namespace
