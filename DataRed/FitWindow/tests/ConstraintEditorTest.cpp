/*
 * Checks how parameters of fit peaks are tied to a master parameter, fixed or floated, without
 * showing real dialogs. Each test queues scripted answers, runs the editor on a session with three
 * peaks, then compares the recorded dialog models, the message texts and the resulting peak
 * states. The states read 0 for free, 1 for fixed and 2 for tied. Refused ties bring the dialog
 * back, so those tests queue a second answer that corrects the entry or cancels.
 */
#include "DataRed/FitWindow/ConstraintEditor.h"

#include "DataRed/FitWindow/FitSession.h"
#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

using fitwindowtest::ScriptedBoxes;
using fitwindowtest::ScriptedDialogs;
using fitwindowtest::TwoPeakRegion;
using PKFIT::Peak;

// Chooses master peak `peak` (index in the dialog's list), master item and relation.
ScriptedDialogs::ConstraintAnswer choose(int peak, int param, bool ratio, std::string interval,
                                         std::string ratioText) {
    // Captures by value, because the answer is run later, when the arguments of this call are
    // gone.
    return [=](TConstraintDialogModel& m) {
        m.MasterPeakIndex = peak;
        m.MasterParamIndex = param;
        m.RatioSelected = ratio;
        m.IntervalText = interval;
        m.RatioText = ratioText;
        return true;
    };
}
// Accepts the dialog untouched, so what it shows at the start must itself be a valid tie.
ScriptedDialogs::ConstraintAnswer okAsShown() {
    return [](TConstraintDialogModel&) { return true; };
}

struct ConstraintFixture : ::testing::Test {
    ScriptedBoxes boxes;
    ScriptedDialogs dialogs;
    TSpecChartModel chart;
    TFitSession session{dialogs};
    std::vector<int32_t> counts = TwoPeakRegion::Counts();
    Peak* a = nullptr;
    Peak* b = nullptr;
    Peak* c = nullptr;

    void SetUp() override {
        chart.AttachData("C 1s", TwoPeakRegion::Npts, nullptr, counts, 20.0, 280.0);
        // No widget lays out this chart, so the plot rectangle is set by hand.
        chart.Chart().ChartRect = {0, 0, 1000, 500};
        session.AttachChart(&chart);
        // Editing has to begin before peaks are added; the peaks then become Pk01, Pk02 and Pk03.
        ASSERT_TRUE(session.BeginPeakEdit(10, 90, std::nullopt));
        a = session.AddPeakAtEnergy(284.5);
        b = session.AddPeakAtEnergy(288.0);
        c = session.AddPeakAtEnergy(290.0);
    }
    // A new editor for each call: whatever carries over from one dialog to the next is kept in the
    // session.
    TConstraintEditor editor() { return TConstraintEditor(session); }
};

TEST_F(ConstraintFixture, TieOfAWidthToAnotherPeaksWidth) {
    // Master items: "Center" 0, "Width" 1, "Height" 2, "%Asymm" 3, "%Gauss" 4.
    dialogs.constraintAnswers.push_back(choose(0, 1, true, "1.5", "1.0"));
    EXPECT_TRUE(editor().ConstrainOne(b, PKFIT::ptWidth));
    ASSERT_EQ(dialogs.constraintModels.size(), 1u);
    // The recorded model is the dialog as first shown, before the answer changes it: the ratio
    // reads 0.5 although the answer sets 1.0.
    const auto& shown = dialogs.constraintModels[0];
    EXPECT_EQ(shown.Caption, "Edit Constraints for Peak Pk02");
    EXPECT_EQ(shown.GroupCaption, "Constrain Peak Pk02 Width");
    EXPECT_EQ(shown.MasterParamIndex, 1); // the slave's own kind
    EXPECT_TRUE(shown.RatioSelected);     // ratio for all but the centre
    // The peak being edited is left out of the list, so for b index 0 is a and index 1 is c.
    ASSERT_EQ(shown.MasterPeaks.size(), 2u);
    EXPECT_EQ(shown.MasterPeaks[0].Peak, a);
    EXPECT_EQ(shown.MasterPeaks[1].Peak, c);
    EXPECT_EQ(shown.IntervalText, "1.5");
    EXPECT_EQ(shown.RatioText, "0.5");
    EXPECT_EQ(b->ConstraintState(PKFIT::ptWidth), 2);
    EXPECT_EQ(b->Param(PKFIT::ptWidth)->Master(), a->Param(PKFIT::ptWidth));
    EXPECT_EQ(b->Param(PKFIT::ptWidth)->Relation(), PKFIT::RelationFraction);
    // Row 2 belongs to b, and column 4 shows the state of its width.
    EXPECT_EQ(session.RowTexts(2)[4], "<-");
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(ConstraintFixture, TieThatLoopsBackIsRefusedAndTheDialogShownAgain) {
    // b already follows a, so tying a to b would close a circle.
    ASSERT_TRUE(b->ConstrainParam(PKFIT::ptMean, a, PKFIT::ptMean, PKFIT::RelationDifference, 1));
    dialogs.constraintAnswers.push_back(choose(0, 0, false, "2", "1")); // a's centre to b's
    dialogs.constraintAnswers.push_back([](TConstraintDialogModel&) { return false; });
    EXPECT_FALSE(editor().ConstrainOne(a, PKFIT::ptMean));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Constraints cannot be self-referring"});
    // The second dialog is the one shown after the refusal; cancelling it leaves a free.
    EXPECT_EQ(dialogs.constraintModels.size(), 2u);
    EXPECT_EQ(a->ConstraintState(PKFIT::ptMean), 0);
}

TEST_F(ConstraintFixture, TieWhoseValueLeavesTheLimitsIsRefused) {
    // b's centre = a's centre + 100 eV lies outside the fit range; then + 1 eV is taken.
    dialogs.constraintAnswers.push_back(choose(0, 0, false, "100", "1"));
    dialogs.constraintAnswers.push_back(choose(0, 0, false, "1", "1"));
    EXPECT_TRUE(editor().ConstrainOne(b, PKFIT::ptMean));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Constraints exceeds limits"});
    EXPECT_EQ(b->Param(PKFIT::ptMean)->Constant(), 1.0);
    EXPECT_EQ(b->Param(PKFIT::ptMean)->Relation(), PKFIT::RelationDifference);
    EXPECT_NEAR(b->Mean(), 288.0, 0.1); // a slave reads its own value while editing
}

TEST_F(ConstraintFixture, TextThatIsNoNumberEndsTheDialogWithoutATie) {
    dialogs.constraintAnswers.push_back(choose(0, 1, true, "2.25", "x1"));
    EXPECT_FALSE(editor().ConstrainOne(b, PKFIT::ptWidth));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"'x1' is not a valid floating point value"});
    // Unlike a refused tie, a faulty number does not bring the dialog back.
    EXPECT_EQ(dialogs.constraintModels.size(), 1u);
    EXPECT_EQ(b->ConstraintState(PKFIT::ptWidth), 0);
    EXPECT_DOUBLE_EQ(session.LastInterval(), 2.25); // read before the faulty ratio
}

TEST_F(ConstraintFixture, ReopeningShowsTheTieAndOkKeepsIt) {
    // The tie crosses kinds, a width following another peak's %Gauss, so the dialog must restore
    // peak, item and relation, not just its defaults.
    ASSERT_TRUE(b->ConstrainParam(PKFIT::ptWidth, c, PKFIT::ptGauss, PKFIT::RelationFraction, 2));
    dialogs.constraintAnswers.push_back(okAsShown());
    EXPECT_TRUE(editor().ConstrainOne(b, PKFIT::ptWidth));
    const auto& shown = dialogs.constraintModels[0];
    EXPECT_EQ(shown.MasterParams[static_cast<std::size_t>(shown.MasterParamIndex)], "%Gauss");
    EXPECT_EQ(shown.MasterPeaks[static_cast<std::size_t>(shown.MasterPeakIndex)].Peak, c);
    EXPECT_TRUE(shown.RatioSelected);
    EXPECT_EQ(shown.RatioText, "2");
    EXPECT_EQ(b->Param(PKFIT::ptWidth)->Master(), c->Param(PKFIT::ptGauss));
}

TEST_F(ConstraintFixture, LastValuesAreOfferedAgain) {
    // The interval is the relation chosen, yet the unused ratio is remembered too.
    dialogs.constraintAnswers.push_back(choose(0, 0, false, "3.5", "0.25"));
    editor().ConstrainOne(b, PKFIT::ptMean);
    dialogs.constraintAnswers.push_back([](TConstraintDialogModel&) { return false; });
    // Another peak and another parameter: the last values belong to the session and not to one
    // item.
    editor().ConstrainOne(c, PKFIT::ptHeight);
    const auto& second = dialogs.constraintModels[1];
    EXPECT_EQ(second.IntervalText, "3.5");
    EXPECT_EQ(second.RatioText, "0.25");
}

TEST_F(ConstraintFixture, FixAndFloatReplaceATie) {
    ASSERT_TRUE(b->ConstrainParam(PKFIT::ptHeight, a, PKFIT::ptHeight, PKFIT::RelationFraction, 1));
    // Row 2, column 6 is the height of b.
    session.ApplyStateChoice(2, 6, TStateChoice::Fix);
    EXPECT_EQ(b->ConstraintState(PKFIT::ptHeight), 1);
    EXPECT_EQ(session.RowTexts(2)[6], "#");
    // Fixing must undo the tie at both ends, or a would still count b as its slave.
    EXPECT_FALSE(a->Param(PKFIT::ptHeight)->HasSlaves());
    session.ApplyStateChoice(2, 6, TStateChoice::Float);
    EXPECT_EQ(b->ConstraintState(PKFIT::ptHeight), 0);
    EXPECT_EQ(session.RowTexts(2)[6], "");
}

TEST_F(ConstraintFixture, ConstrainAllTiesTheOthersToTheChosenMaster) {
    // Here the list holds all three peaks, so index 1 is b; the only master item is the kind
    // itself, hence index 0.
    dialogs.constraintAnswers.push_back(choose(1, 0, false, "0.5", "1")); // master b
    // Returns the number of peaks tied. Both a and c move to 288.0 + 0.5 = 288.5, which is within
    // the range.
    EXPECT_EQ(editor().ConstrainAll(PKFIT::ptMean), 2);
    const auto& shown = dialogs.constraintModels[0];
    EXPECT_EQ(shown.Caption, "Constraint Shortcuts");
    EXPECT_EQ(shown.GroupCaption, "Constrain All Centers");
    EXPECT_EQ(shown.MasterParams, std::vector<std::string>{"Center"});
    EXPECT_EQ(shown.MasterPeaks.size(), 3u);
    EXPECT_FALSE(shown.RatioSelected);
    EXPECT_EQ(a->Param(PKFIT::ptMean)->Master(), b->Param(PKFIT::ptMean));
    EXPECT_EQ(c->Param(PKFIT::ptMean)->Master(), b->Param(PKFIT::ptMean));
    EXPECT_EQ(b->ConstraintState(PKFIT::ptMean), 0);
}

TEST_F(ConstraintFixture, ConstrainAllReportsEachLoopAndEachLimit) {
    ASSERT_TRUE(b->ConstrainParam(PKFIT::ptWidth, a, PKFIT::ptWidth, PKFIT::RelationFraction, 1));
    // a's width tied to b's would loop; c's is tied.
    dialogs.constraintAnswers.push_back(choose(1, 0, true, "1", "1"));
    // One peak fails and one passes: c may follow b although b itself follows a, as a chain is no
    // loop.
    EXPECT_EQ(editor().ConstrainAll(PKFIT::ptWidth), 1);
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Constraint for Peak Pk01 is self-referring"});
    EXPECT_EQ(c->Param(PKFIT::ptWidth)->Master(), b->Param(PKFIT::ptWidth));
}

TEST_F(ConstraintFixture, ConstrainAllShowsTheDialogAgainUntilOnePeakPasses) {
    // Both others would land at 284.5 + 100 = 384.5, so none is tied and the dialog returns until
    // the second answer cancels it.
    dialogs.constraintAnswers.push_back(choose(0, 0, false, "100", "1"));
    dialogs.constraintAnswers.push_back([](TConstraintDialogModel&) { return false; });
    EXPECT_EQ(editor().ConstrainAll(PKFIT::ptMean), 0);
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Constraint for Peak Pk02 exceeds limits",
                                                       "Constraint for Peak Pk03 exceeds limits"}));
    EXPECT_EQ(dialogs.constraintModels.size(), 2u);
}

TEST_F(ConstraintFixture, ConstrainAllNeedsTwoPeaks) {
    session.DropFitPeak(b);
    session.DropFitPeak(c);
    EXPECT_EQ(editor().ConstrainAll(PKFIT::ptHeight), 0);
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Need at least two peaks for master/slave relationship"});
    // The check comes before the dialog, so no answer needs to be queued.
    EXPECT_TRUE(dialogs.constraintModels.empty());
}

TEST_F(ConstraintFixture, FixAllAndFloatAllCoverEveryPeak) {
    // b starts out tied, to show that FixAll replaces a tie as well as a free state.
    ASSERT_TRUE(b->ConstrainParam(PKFIT::ptWidth, a, PKFIT::ptWidth, PKFIT::RelationFraction, 1));
    editor().FixAll(PKFIT::ptWidth);
    for (Peak* p : {a, b, c})
        EXPECT_EQ(p->ConstraintState(PKFIT::ptWidth), 1);
    editor().FloatAll(PKFIT::ptGauss);
    for (Peak* p : {a, b, c})
        EXPECT_EQ(p->ConstraintState(PKFIT::ptGauss), 0);
}

} // namespace
