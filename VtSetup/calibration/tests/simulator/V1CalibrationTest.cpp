// The V1 curves on the simulated instrument, whose best focus V1 = slope x V0 + offset differs
// from the configured line: single sweeps, and the V1 test with "Calculate" and "Update
// registry" end to end.
#include "VtSetup/calibration/V1Curve.h"
#include "VtSetup/calibration/V1CurveManager.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "common/CFormat.h"
#include "common/Exception.h"

#include <cmath>

namespace {

using namespace calibtest;
using vtsetup::TV1Curve;
using vtsetup::V1CurveManager;

// Resolution 3 (index 2): configured 0.492126 x V0 + 142.721457, true 0.47 x V0 + 175.
constexpr double TrueSlope = 0.47, TrueOffset = 175.0;
constexpr int Res = 2;
constexpr double LowBe = 84.0, HighBe = 932.6; // Au 4f7/2 and Cu 2p3/2: plenty of counts
// V0 of a binding energy at resolution 3 (pass energy 111 eV).
double v0Of(double be) {
    return 1486.6 - be - 111.0;
}
double trueV1(double be) {
    return TrueSlope * v0Of(be) + TrueOffset;
}

class V1CalibrationTest : public CalibrationFixture {
protected:
    V1CalibrationTest()
        : CalibrationFixture({{"V1Slope", "0.423228 0.442913 0.47 0.511811 0.5"},
                              {"V1Offset", "60.5 84.015748 175 217.363701 100"}}) {}

    V1CurveManager& tab() {
        return *static_cast<V1CurveManager*>(m_form->Tab(vtsetup::SetupPage::V1Curves));
    }
    // Only resolution 3's two curves, swept in 2 V steps around the true focus, 1 s a point.
    void setUpResolution3() {
        sheet::F1Book& book = tab().SheetV1Params;
        for (int k = 0; k < 8; ++k)
            book.SetObjValue(
                book.ObjId(common::cformat("CB_V1_R%d%s", k / 2 + 1, k % 2 ? "HBE" : "LBE")),
                k / 2 == Res ? 1 : 0);
        const double be[2] = {LowBe, HighBe};
        for (int g = 0; g < 2; ++g) {
            const int row = V1CurveManager::ParamRow(Res, g);
            const double centre = std::round(trueV1(be[g]));
            book.SetNumberRC(row, 6, be[g]);
            book.SetNumberRC(row, 7, centre - 40);
            book.SetNumberRC(row, 8, centre + 40);
            book.SetNumberRC(row, 9, 2);
            book.SetNumberRC(row, 10, 1);
        }
    }
};

TEST_F(V1CalibrationTest, ASweepFindsTheTrueFocus) {
    openForm();
    TV1Curve curve;
    curve.Setup(LowBe, 750, 810, 2);
    curve.SetSecsPerStep(1);
    curve.SetResolution(Res);
    int points = 0, rates = 0, finished = 0;
    curve.OnPoint = [&](TV1Curve& c, int32_t i, int32_t counts, bool&) {
        EXPECT_EQ(&c, &curve);
        EXPECT_EQ(i, points++);
        EXPECT_GT(counts, 0);
    };
    curve.OnCountRate = [&](TV1Curve&, int32_t, bool&) { ++rates; };
    curve.OnFinished = [&](TV1Curve&) { ++finished; };
    curve.Run(m_controller);
    EXPECT_TRUE(curve.Valid());
    EXPECT_FALSE(curve.Locked());
    EXPECT_EQ(curve.NumCounts(), 31);
    EXPECT_EQ(points, 31);
    EXPECT_EQ(rates, 31 * 20) << "1 s of 50 ms reads a point";
    EXPECT_EQ(finished, 1);
    EXPECT_NEAR(curve.V1Max(), trueV1(LowBe), 4.0);
    EXPECT_NEAR(curve.Vr(), v0Of(LowBe), 1e-6);
    EnumAcquisitionMode mode = AcqModeScanned;
    m_controller->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone);
}

TEST_F(V1CalibrationTest, AStopDuringTheFirstReadLeavesNoCounts) {
    openForm();
    TV1Curve curve;
    curve.Setup(LowBe, 750, 810, 2);
    curve.OnIdle = [](TV1Curve&, bool& stop) { stop = true; };
    curve.Run(m_controller);
    EXPECT_FALSE(curve.Valid());
    EXPECT_EQ(curve.NumCounts(), 0);
    EXPECT_EQ(curve.V1Max(), -1000.0);
    EXPECT_FALSE(curve.Locked());
}

TEST_F(V1CalibrationTest, ACountingTimeShorterThanOneReadIsNoCurve) {
    openForm(2000); // reads of 2 s
    TV1Curve curve;
    curve.Setup(LowBe, 750, 810, 2);
    curve.SetSecsPerStep(1);
    try {
        curve.Run(m_controller);
        FAIL() << "no read fits into a point";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "V1Curve: no detector read of 2000 ms fits into the counting time "
                               "of 1 s per point");
    }
    EXPECT_FALSE(curve.Valid());
    EXPECT_EQ(curve.NumCounts(), 0);
    EXPECT_EQ(curve.V1Max(), -1000.0);
}

TEST_F(V1CalibrationTest, TheTestCalculatesAndStoresTheTrueLineWhichTheServerThenUses) {
    vtsetup::TSpControllerForm& form = openForm();
    setUpResolution3();
    sheet::F1Book& book = tab().SheetV1Params;
    book.ClickObject(V1CurveManager::BT_Run);
    EXPECT_FALSE(tab().Running);
    EXPECT_TRUE(form.Idle());
    EXPECT_EQ(book.ObjText(V1CurveManager::BT_Run), "Run Test");
    EXPECT_TRUE(tab().MemoV1.contains("Starting res 3 low be"));
    EXPECT_TRUE(tab().MemoV1.contains("Starting res 3 high be"));
    const double lowMax = book.NumberRC(V1CurveManager::ParamRow(Res, 0), 11);
    const double highMax = book.NumberRC(V1CurveManager::ParamRow(Res, 1), 11);
    EXPECT_NEAR(lowMax, trueV1(LowBe), 4.0);
    EXPECT_NEAR(highMax, trueV1(HighBe), 4.0);
    EXPECT_NEAR(book.NumberRC(V1CurveManager::ParamRow(Res, 0), 12), v0Of(LowBe), 1e-6);

    book.ClickObject(V1CurveManager::BT_Calculate);
    const double slope = book.NumberRC(19 + Res, 7), offset = book.NumberRC(19 + Res, 8);
    EXPECT_NEAR(slope, (highMax - lowMax) / (v0Of(HighBe) - v0Of(LowBe)), 1e-9);
    EXPECT_NEAR(slope, TrueSlope, 0.008);
    EXPECT_NEAR(offset, TrueOffset, 8.0);

    book.ClickObject(V1CurveManager::BT_Update);
    EXPECT_NEAR(storedEntry("V1SlopeRes3").toDouble(), slope, 1e-6);
    EXPECT_NEAR(storedEntry("V1OffsetRes3").toDouble(), offset, 1e-6);
    EXPECT_EQ(book.NumberRC(19 + Res, 9), tab().Table.Slope(Res));
    EXPECT_NEAR(storedEntry("V1SlopeRes5").toDouble(), 0.5, 1e-9) << "index 4 written back";

    // The server focuses by the stored line from its next initialisation.
    ASSERT_EQ(m_controller->InitializeSpectrometer(VARIANT_TRUE), S_OK);
    for (const double be : {LowBe, HighBe}) {
        double v0 = 0, v1 = 0;
        ASSERT_EQ(m_controller->CalculateV0V1ByRes(be, Res, &v0, &v1), S_OK);
        EXPECT_NEAR(v1, trueV1(be), 4.0) << be;
    }
    expectNoUnscriptedBoxes();
}

// The shipped instrument focuses resolution 3 at 84 eV near 778 V, below the default sweep of
// 800 to 975 V: the count falls from the sweep's first point on, and that point is no V1 max to
// draw a line through.
class V1ShippedInstrumentTest : public CalibrationFixture {
protected:
    V1ShippedInstrumentTest() : CalibrationFixture({}) {}

    V1CurveManager& tab() {
        return *static_cast<V1CurveManager*>(m_form->Tab(vtsetup::SetupPage::V1Curves));
    }
};

TEST_F(V1ShippedInstrumentTest, AMaximumAtTheEndOfASweepIsRefusedWithAskingForAWiderRange) {
    openForm();
    sheet::F1Book& book = tab().SheetV1Params;
    for (int k = 0; k < 8; ++k) // resolution 3's default curves, 1 s a point
        book.SetObjValue(
            book.ObjId(common::cformat("CB_V1_R%d%s", k / 2 + 1, k % 2 ? "HBE" : "LBE")),
            k / 2 == Res ? 1 : 0);
    for (int g = 0; g < 2; ++g)
        book.SetNumberRC(V1CurveManager::ParamRow(Res, g), 10, 1);
    ASSERT_EQ(book.NumberRC(V1CurveManager::ParamRow(Res, 0), 7), 800);
    ASSERT_EQ(book.NumberRC(V1CurveManager::ParamRow(Res, 0), 8), 975);
    book.ClickObject(V1CurveManager::BT_Run);
    EXPECT_EQ(book.NumberRC(V1CurveManager::ParamRow(Res, 0), 11), 800) << "the first point";
    const double slopeBefore = storedNumber("V1SlopeRes3");

    tab().MemoV1.clear();
    book.ClickObject(V1CurveManager::BT_Calculate);
    EXPECT_TRUE(tab().MemoV1.contains("Calculate: skipping res 3 because V1Max at lowbe (800 V) "
                                      "is the end of its sweep; widen the V1 range and run the "
                                      "test again"));
    EXPECT_EQ(book.TextRC(19 + Res, 7), "") << "no new slope";
    EXPECT_EQ(book.TextRC(19 + Res, 8), "") << "no new intercept";
    book.ClickObject(V1CurveManager::BT_Update);
    EXPECT_EQ(storedNumber("V1SlopeRes3"), slopeBefore);

    // Widened, the sweep brackets the focus and the line is drawn.
    book.SetNumberRC(V1CurveManager::ParamRow(Res, 0), 7, 700);
    book.ClickObject(V1CurveManager::BT_Run);
    const double lowMax = book.NumberRC(V1CurveManager::ParamRow(Res, 0), 11);
    EXPECT_GT(lowMax, 700);
    EXPECT_LT(lowMax, 975);
    tab().MemoV1.clear();
    book.ClickObject(V1CurveManager::BT_Calculate);
    EXPECT_FALSE(tab().MemoV1.contains("Calculate: skipping res 3"));
    EXPECT_NEAR(book.NumberRC(19 + Res, 7), 0.492126, 0.03);
    expectNoUnscriptedBoxes();
}

} // namespace
