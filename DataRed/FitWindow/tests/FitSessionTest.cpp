/*
 * Exercises TFitSession, the logic behind the fitting window, without any widgets. The fixture
 * attaches a chart with two known peaks and opens an edit over part of it; the tests then add
 * peaks by energy or by click, change them through table cells and boxes, and fit them. Questions
 * and dialogs are answered from ScriptedBoxes and ScriptedDialogs, which also record what was
 * asked. The session holds a lock on its peak list under LockToken() and switches between editing
 * and displaying, so several tests check that both are as expected after a fit, whether it
 * succeeded or failed.
 */
#include "DataRed/FitWindow/FitSession.h"

#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"
#include "DataRed/PkListClone/UniformRandom.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

namespace {

using fitwindowtest::ScriptedBoxes;
using fitwindowtest::ScriptedDialogs;
using fitwindowtest::TwoPeakRegion;
using PKFIT::Peak;

// A session over points 10..90 of the two-peak region on a 1001 x 501 pixel plot.
struct SessionFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the session goes before the chart and the dialogs
    // it was given.
    ScriptedBoxes boxes;
    ScriptedDialogs dialogs;
    TSpecChartModel chart;
    TFitSession session{dialogs};
    std::vector<int32_t> counts = TwoPeakRegion::Counts();

    void SetUp() override {
        ASSERT_TRUE(chart.AttachData("C 1s", TwoPeakRegion::Npts, nullptr, counts,
                                     TwoPeakRegion::WindowWidth, TwoPeakRegion::LowBe));
        // With 1000 pixels across 100 point intervals of 20 / 101 eV, one pixel is about 0.0198
        // eV. Energies taken from clicks can be no finer than that.
        chart.Chart().ChartRect = {0, 0, 1000, 500};
        chart.SetView(0, TwoPeakRegion::Npts - 1, 1400, 0, false, false);
        session.AttachChart(&chart);
        // Points 10 and 90 lie at about 281.98 eV and 297.82 eV; energies outside them are outside
        // the fit range.
        ASSERT_TRUE(session.BeginPeakEdit(10, 90, std::nullopt));
    }
    Peak* addAt(double e) { return session.AddPeakAtEnergy(e); }
    void expectNoBoxes() { EXPECT_TRUE(boxes.boxes->questions().empty()); }
};

TEST_F(SessionFixture, BeginPeakEditBuildsTheListAndTheBackgroundSeries) {
    EXPECT_EQ(session.State(), TFitWindowState::EditingPeaks);
    EXPECT_EQ(session.PlotHandler(), TPlotHandler::FirstMouseDown);
    ASSERT_NE(session.PeakList(), nullptr);
    // Both ends belong to the range: 90 - 10 + 1 = 81 points.
    EXPECT_EQ(session.PeakList()->Npts(), 81);
    EXPECT_DOUBLE_EQ(session.PeakList()->Start(), chart.EnergyOfIndex(10));
    // The session itself holds the list's lock from the start of the edit.
    EXPECT_EQ(session.PeakList()->Owner(), session.LockToken());
    const TColProperties* bg = chart.Column(session.BackgroundColumn());
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->Name, "Background");
    EXPECT_EQ(bg->Offset, 10);
    EXPECT_EQ(bg->Count, 81);
    EXPECT_EQ(bg->Pen.Color, clDarkRed);
    // A second begin, or one without a chart, is refused.
    EXPECT_FALSE(session.BeginPeakEdit(10, 90, std::nullopt));
    TFitSession other(dialogs);
    EXPECT_FALSE(other.BeginPeakEdit(10, 90, std::nullopt));
}

TEST_F(SessionFixture, OpenersBackgroundReplacesTheShirleyBackground) {
    TSpecChartModel chart2;
    chart2.AttachData("x", TwoPeakRegion::Npts, nullptr, counts, 20.0, 280.0);
    TFitSession s2(dialogs);
    s2.AttachChart(&chart2);
    // A supplied background has one value for each point of the range, 81 here, and its first
    // value belongs to point 10. Chart point 50 is thus element 40.
    const std::vector<int32_t> flat(81, 123);
    ASSERT_TRUE(s2.BeginPeakEdit(10, 90, std::span<const int32_t>(flat)));
    EXPECT_EQ(chart2.CountAt(s2.BackgroundColumn(), 50), 123);
}

TEST_F(SessionFixture, ClickAddsAPeakOnlyInsideTheFitRangeWithTheLeftButton) {
    const int inside = chart.PixelOfEnergy(284.5);
    EXPECT_EQ(session.PlotMouseDown(TMouseButton::Right, inside, 100), nullptr);
    EXPECT_TRUE(session.TableShown()); // the first click switches to the table all the same
    EXPECT_EQ(session.PlotHandler(), TPlotHandler::MouseDown);
    // 281.0 eV is about index 5, below the first point of the range, so even the left button adds
    // nothing.
    EXPECT_EQ(session.PlotMouseDown(TMouseButton::Left, chart.PixelOfEnergy(281.0), 100), nullptr);
    Peak* peak = session.PlotMouseDown(TMouseButton::Left, inside, 100);
    ASSERT_NE(peak, nullptr);
    // The tolerance of 0.05 eV is about two and a half pixels, enough for rounding to a pixel and
    // back.
    EXPECT_NEAR(peak->Mean(), 284.5, 0.05);
    EXPECT_DOUBLE_EQ(peak->Width(), 1.1);
    EXPECT_DOUBLE_EQ(peak->GaussPct(), 80.0);
    EXPECT_DOUBLE_EQ(peak->AsymmPct(), 0.0);
    // State 0 is free, 1 is fixed and 2 is tied to another peak. A new peak starts with both of
    // its shape percentages fixed.
    EXPECT_EQ(peak->ConstraintState(PKFIT::ptGauss), 1);
    EXPECT_EQ(peak->ConstraintState(PKFIT::ptAsymm), 1);
    EXPECT_EQ(peak->ConstraintState(PKFIT::ptMean), 0);
    EXPECT_EQ(peak->PeakName(), "Pk01");
    EXPECT_GT(peak->Height(), 500.0);
    // RowCount includes the header row, so one peak makes two rows. Peak rows start at 1.
    EXPECT_EQ(session.RowCount(), 2);
}

TEST_F(SessionFixture, PeakWhereCountsDoNotExceedTheBackgroundGetsHeightTen) {
    // Raise the background series above the counts at the click.
    const int32_t index = 50;
    *chart.DataFile()->GetDataPtr(index, static_cast<uint32_t>(session.BackgroundColumn())) =
        1000000;
    // The extra 0.01 eV is about a twentieth of the point spacing. It keeps the index at 50
    // whether the conversion rounds down or to nearest, where the exact energy could fall to 49.
    Peak* peak = addAt(chart.EnergyOfIndex(index) + 0.01);
    ASSERT_NE(peak, nullptr);
    // Counts minus background would be negative here, so the height falls back to 10.
    EXPECT_DOUBLE_EQ(peak->Height(), 10.0);
}

TEST_F(SessionFixture, PeakNumbersFillGaps) {
    Peak* p1 = addAt(284.0);
    addAt(285.0);
    addAt(286.0);
    session.DropFitPeak(p1);
    // Number 1 is free again after the drop, and the lowest free number is taken rather than 4.
    Peak* again = addAt(287.0);
    EXPECT_EQ(again->Number(), 1);
    EXPECT_EQ(again->PeakName(), "Pk01");
    // The number does not decide the place: the new peak is appended, behind Pk02 and Pk03, in row
    // 3.
    EXPECT_EQ(session.RowTexts(3)[1], "Pk01");
}

TEST_F(SessionFixture, RowShowsTheParametersInTheirFormats) {
    Peak* peak = addAt(284.5);
    peak->SetHeight(1234.4);
    // Each parameter has a state cell followed by its value cell. An empty state means free and
    // "#" means fixed, so cells 8 and 10 mark the two fixed percentages shown in 9 and 11.
    const auto texts = session.RowTexts(1);
    EXPECT_EQ(texts[0], "1");
    EXPECT_EQ(texts[1], "Pk01");
    EXPECT_EQ(texts[2], "");
    EXPECT_EQ(texts[3].substr(0, 5), "284.5");
    EXPECT_EQ(texts[5], "1.10");
    EXPECT_EQ(texts[7], "1234");
    EXPECT_EQ(texts[8], "#");
    EXPECT_EQ(texts[9], "0");
    EXPECT_EQ(texts[10], "#");
    EXPECT_EQ(texts[11], "80");
    EXPECT_FALSE(texts[12].empty());
    EXPECT_EQ(session.RowTexts(0)[3], "Center");
}

TEST_F(SessionFixture, BoxSpansTheWidthAndStandsOnTheBackground) {
    Peak* peak = addAt(284.5);
    const TBoxRect box = session.PeakBoxRect(*peak);
    // Energy falls from left to right on the plot, so the left edge belongs to the higher energy.
    // The half width is 1.1 / 2 = 0.55.
    EXPECT_EQ(box.Left, chart.PixelOfEnergy(peak->Mean() + 0.55));
    EXPECT_EQ(box.Left + box.Width, chart.PixelOfEnergy(peak->Mean() - 0.55));
    // The divisor is the point spacing, 20 / 101. For a mean of 284.5 this gives 22.7, cut to
    // point 22, whose background count is the foot of the box.
    const int32_t index = static_cast<int32_t>((peak->Mean() - 280.0) / 0.19801980198);
    const int32_t b = chart.CountAt(session.BackgroundColumn(), index);
    EXPECT_EQ(box.Top + box.Height, chart.YOfCount(b));
    EXPECT_EQ(box.Top, chart.YOfCount(static_cast<int64_t>(b + peak->Height())));
}

TEST_F(SessionFixture, BoxDraggedPastTheFitRangeStopsAtItsEndOnTheBackground) {
    Peak* peak = addAt(284.5);
    const TBoxRect box = session.PeakBoxRect(*peak);
    struct Case {
        int left;
        int32_t clampedIndex;
    };
    // The right end of the plot is the low energy end, so a box pushed far right stops at point 10
    // and one pushed far left at point 90.
    const Case cases[] = {{1000, 10}, {-500, 90}};
    for (const auto& c : cases) {
        TBoxRect moved = box;
        moved.Left = c.left;
        const TBoxRect placed = session.ConstrainBoxPosition(moved);
        // The box's centre, not its edge, is held at the last point, so half of the box may stand
        // outside the range.
        EXPECT_EQ(placed.Left, chart.XOfIndex(c.clampedIndex) - box.Width / 2);
        EXPECT_EQ(placed.Top + placed.Height,
                  chart.YOfCount(chart.CountAt(session.BackgroundColumn(), c.clampedIndex)));
        EXPECT_EQ(placed.Width, box.Width);
    }
    // Inside the range the box keeps its x and only its bottom follows the background.
    TBoxRect inside = box;
    // Lifting the box by 40 pixels leaves its foot above the background; the call must drop it
    // back by the same amount.
    inside.Top -= 40;
    const TBoxRect placed = session.ConstrainBoxPosition(inside);
    EXPECT_EQ(placed.Left, box.Left);
    EXPECT_EQ(placed.Top, box.Top);
}

TEST_F(SessionFixture, MovedBoxSetsCentreWidthAndHeight) {
    Peak* peak = addAt(284.5);
    TBoxRect box = session.PeakBoxRect(*peak);
    // The left edge moves by 100 pixels and the right edge by 50, so at 0.0198 eV per pixel the
    // width grows by about 0.99 eV and the centre rises by about 1.49 eV. Top and height change by
    // opposite amounts, which leaves the foot where it was.
    box.Left -= 100; // to higher energy
    box.Width += 50; // wider
    box.Top -= 50;   // taller
    box.Height += 50;
    session.PeakFromBox(*peak, box);
    const double eLeft = chart.EnergyAtPixel(box.Left);
    const double eRight = chart.EnergyAtPixel(box.Left + box.Width);
    EXPECT_DOUBLE_EQ(peak->Width(), eLeft - eRight);
    EXPECT_DOUBLE_EQ(peak->Mean(), (eLeft + eRight) / 2);
    // The height is the difference in counts between top and foot, so the background under the box
    // is not part of it.
    EXPECT_DOUBLE_EQ(peak->Height(),
                     chart.CountAtPixel(box.Top) - chart.CountAtPixel(box.Top + box.Height));
}

TEST_F(SessionFixture, CellEditsAreCheckedBeforeTheyApply) {
    Peak* peak = addAt(284.5);
    struct Case {
        int column;
        const char* text;
        const char* message; // null: accepted
    };
    // The rows run in order on the same peak, and the values checked after the loop come from the
    // accepted ones. A column number here is the table's column: 3 centre, 5 width, 7 height, 9
    // and 11 the percentages, 1 the name.
    const Case cases[] = {
        {11, "150", "Value must be between -100 and +100"},
        {9, "-101", "Value must be between -100 and +100"},
        {5, "0.05", "Invalid value for peak width"},
        {3, "250", "Peak position is out of range"},
        {3, "abc", "'abc' is not a valid floating point value"},
        {7, "-5", nullptr},
        {5, " 2.5 ", nullptr},
        {3, "285.25", nullptr},
        {11, "60", nullptr},
        {1, "C-C", nullptr},
    };
    for (const auto& c : cases) {
        // A fresh set of boxes for each row keeps the messages of earlier rows out of the counts
        // below.
        ScriptedBoxes s;
        const double gaussBefore = peak->GaussPct();
        const bool applied = session.ApplyCellText(1, c.column, c.text);
        EXPECT_EQ(applied, c.message == nullptr) << c.column << " " << c.text;
        if (c.message) {
            ASSERT_EQ(s.texts().size(), 1u);
            EXPECT_EQ(s.texts()[0], c.message);
            EXPECT_EQ(s.boxes->questions()[0].icon, ui::Icon::Stop);
            EXPECT_DOUBLE_EQ(peak->GaussPct(), gaussBefore);
        } else {
            EXPECT_TRUE(s.texts().empty());
        }
    }
    EXPECT_DOUBLE_EQ(peak->Width(), 2.5);
    EXPECT_DOUBLE_EQ(peak->Mean(), 285.25);
    EXPECT_DOUBLE_EQ(peak->GaussPct(), 60.0);
    EXPECT_EQ(peak->PeakName(), "C-C");
    EXPECT_GT(peak->Height(), 0.0); // the engine keeps a height above 0
}

TEST_F(SessionFixture, RemovingTheLastPeakBringsTheInstructionsBack) {
    Peak* peak = addAt(284.5);
    EXPECT_TRUE(session.TableShown());
    session.DeleteRow(1);
    // One row left is the header alone.
    EXPECT_EQ(session.RowCount(), 1);
    EXPECT_FALSE(session.TableShown());
    EXPECT_EQ(session.PlotHandler(), TPlotHandler::FirstMouseDown);
    (void)peak;
    // The handler is back to the first click, and that click must both add a peak and bring the
    // table back.
    ASSERT_NE(session.PlotMouseDown(TMouseButton::Left, chart.PixelOfEnergy(288.0), 10), nullptr);
    EXPECT_TRUE(session.TableShown());
}

TEST_F(SessionFixture, DeleteAllPeaksAsksFirst) {
    addAt(284.5);
    addAt(288.0);
    boxes.boxes->push(ui::Answer::No);
    EXPECT_FALSE(session.DeleteAllPeaks());
    EXPECT_EQ(session.RowCount(), 3);
    boxes.boxes->push(ui::Answer::Yes);
    EXPECT_TRUE(session.DeleteAllPeaks());
    EXPECT_EQ(session.RowCount(), 1);
    // The refused request counts as well, so two questions were asked in all.
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[0], "Remove all peaks?");
    EXPECT_EQ(boxes.boxes->questions()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(boxes.boxes->questions()[0].icon, ui::Icon::Information);
}

TEST_F(SessionFixture, DeletingAPeakWithDependentsAsksAndNoKeepsIt) {
    Peak* master = addAt(284.5);
    Peak* slave = addAt(288.0);
    ASSERT_TRUE(slave->ConstrainParam(PKFIT::ptWidth, master, PKFIT::ptWidth,
                                      PKFIT::RelationFraction, 1.0));
    // Refusing must leave both the peak and the tie in place, since the second attempt below
    // relies on them.
    dialogs.confirmDelete = false;
    EXPECT_FALSE(session.DeletePeakWithConfirmation(master));
    EXPECT_EQ(session.RowCount(), 3);
    ASSERT_EQ(dialogs.deleteTrees.size(), 1u);
    EXPECT_EQ(dialogs.deleteTrees[0].Text, "Pk01");
    dialogs.confirmDelete = true;
    EXPECT_TRUE(session.DeletePeakWithConfirmation(master));
    EXPECT_EQ(session.RowCount(), 2);
    EXPECT_EQ(slave->ConstraintState(PKFIT::ptWidth), 0); // the tie went with its master
}

TEST_F(SessionFixture, NamingAPeakTakesTheDialogsText) {
    Peak* peak = addAt(284.5);
    // nullopt stands for a dialog that was closed and keeps the name, while an empty string is a
    // valid answer that clears it.
    dialogs.peakName = std::nullopt; // closed
    session.NamePeak(peak);
    EXPECT_EQ(peak->PeakName(), "Pk01");
    dialogs.peakName = "";
    session.NamePeak(peak);
    EXPECT_EQ(peak->PeakName(), "");
}

TEST_F(SessionFixture, DisplayAndEditSwitchTheStateAndTheSeries) {
    Peak* peak = addAt(284.5);
    session.DisplayPeaks();
    EXPECT_EQ(session.State(), TFitWindowState::DisplayingPeaks);
    EXPECT_FALSE(session.TableEnabled());
    EXPECT_FALSE(session.BoxesVisible());
    EXPECT_EQ(session.PlotHandler(), TPlotHandler::None);
    ASSERT_GT(session.PeakSumColumn(), 0);
    EXPECT_EQ(chart.Column(session.PeakSumColumn())->Name, "Peak Sum");
    EXPECT_EQ(chart.Column(session.PeakSumColumn())->Pen.Color, clYellow);
    const int series = session.PeakSeriesColumn(peak);
    // Column 0 holds the measured counts, so a real curve column has a higher index.
    ASSERT_GT(series, 0);
    EXPECT_EQ(chart.Column(series)->Name, "Pk01");
    EXPECT_TRUE(chart.Column(series)->Visible);
    // A click while displaying adds nothing.
    EXPECT_EQ(session.PlotMouseDown(TMouseButton::Left, chart.PixelOfEnergy(288.0), 10), nullptr);
    session.EditPeaksAgain();
    EXPECT_EQ(session.State(), TFitWindowState::EditingPeaks);
    // Going back to editing hides the curves but keeps their columns, so the indexes taken above
    // are still valid.
    EXPECT_FALSE(chart.Column(series)->Visible);
    EXPECT_FALSE(chart.Column(session.PeakSumColumn())->Visible);
    EXPECT_TRUE(session.BoxesVisible());
    EXPECT_TRUE(session.EditModeSelected());
}

TEST_F(SessionFixture, FitWithEveryParameterFixedShowsNoFreeParametersAndKeepsEditing) {
    Peak* peak = addAt(284.5);
    // The parameter codes are consecutive, so the loop reaches every parameter from ptMean to
    // ptAsymm.
    for (int code = PKFIT::ptMean; code <= PKFIT::ptAsymm; ++code)
        peak->FixParam(code);
    // -1.0 is the result for a fit that was not carried out. The session must then still be
    // editing and hold its lock.
    EXPECT_DOUBLE_EQ(session.Fit(), -1.0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"No free parameters to fit"});
    EXPECT_EQ(session.State(), TFitWindowState::EditingPeaks);
    EXPECT_EQ(session.PeakList()->Owner(), session.LockToken());
}

TEST_F(SessionFixture, FitMovesPeaksOntoTheCountsAndReportsTheFigure) {
    // Resetting the generator gives each run the same random sequence, so the outcome does not
    // depend on tests that ran before.
    PKFIT::ResetRandomGenerator();
    Peak* first = addAt(284.0);
    Peak* second = addAt(288.5);
    first->SetHeight(700.0);
    second->SetHeight(400.0);
    const double figure = session.Fit();
    expectNoBoxes();
    EXPECT_GT(figure, 0.0);
    EXPECT_EQ(session.State(), TFitWindowState::DisplayingPeaks);
    // Both peaks start 0.5 eV from the true centres, so a tolerance of 0.3 cannot be met unless
    // the fit moves them.
    EXPECT_NEAR(first->Mean(), 284.5, 0.3);
    EXPECT_NEAR(second->Mean(), 288.0, 0.3);
    // Searching backwards from position 0 tests for a prefix; the figure after it is not compared.
    EXPECT_EQ(session.Hint().rfind("Chi square was ", 0), 0u);
    EXPECT_EQ(session.PeakList()->Owner(), session.LockToken());
    EXPECT_FALSE(first->Param(PKFIT::ptMean)->ConstraintsActive());
}

TEST_F(SessionFixture, FitThatRaisesLeavesThePeaksAsTheyWereAndEditing) {
    Peak* first = addAt(284.0);
    Peak* second = addAt(288.5);
    const double mean1 = first->Mean();
    const double height2 = second->Height();
    int repaints = 0;
    // The third repaint throws, which interrupts the fit from inside a callback. The message, the
    // old peak values and the lock are then checked in turn.
    session.OnRepaint = [&] {
        if (++repaints > 2)
            throw Exception("progress failed");
    };
    EXPECT_DOUBLE_EQ(session.Fit(), -1.0);
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Error during fitting operation: progress failed"});
    EXPECT_DOUBLE_EQ(first->Mean(), mean1);
    EXPECT_DOUBLE_EQ(second->Height(), height2);
    EXPECT_EQ(session.State(), TFitWindowState::EditingPeaks);
    EXPECT_EQ(session.PeakList()->Owner(), session.LockToken());
}

TEST_F(SessionFixture, ListHeldByAnotherOwnerCannotBeFitted) {
    addAt(284.5);
    // The session gives up its own lock first, as the list has one owner at a time; 12345 is just
    // a token different from the session's.
    ASSERT_TRUE(session.PeakList()->Unlock(session.LockToken()));
    ASSERT_TRUE(session.PeakList()->Lock(12345));
    EXPECT_DOUBLE_EQ(session.Fit(), -1.0);
    ASSERT_EQ(boxes.boxes->questions().size(), 1u);
    EXPECT_EQ(boxes.boxes->questions()[0].text, "Fit Manager unable to initialize");
    EXPECT_EQ(boxes.boxes->questions()[0].caption, "Fit Manager");
}

} // namespace
