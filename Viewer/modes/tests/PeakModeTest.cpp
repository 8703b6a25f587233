/*
 * Drives peak mode with clicks and drags on a loaded sample and checks what they do to the element
 * list, the link and the global markers, then what leaving the mode undoes. A second,
 * parameterized suite plays the same gestures in area mode and in peak mode, with the expected
 * differences held in one table row per mode. Both fixtures enter their mode in the constructor,
 * so a test body starts with it current.
 */
#include "Viewer/modes/tests/MarkingModeFixture.h"

namespace {

using markingtest::get;
using markingtest::Object;
using markingtest::objectOf;

class PeakModeTest : public markingtest::MarkingModeTest {
protected:
    PeakModeTest() { enter("PeakMode", "SetPeak"); }
};

TEST_F(PeakModeTest, ClickInsideAGroupSelectsItsFittedPeakAndRebindsTheList) {
    // Emptied first, so the identity checks below can pass only if the click itself binds the list
    // to the mode and the view.
    list().LauchObj.reset();
    list().gsw.reset();

    clickAbove(287.0);

    const Object peak = firstPeak();
    EXPECT_EQ(com::identity(objectOf(get(m_mode.get(), "CurrentPeak")).get()),
              com::identity(peak.get()));
    EXPECT_EQ(com::identity(list().pk().get()), com::identity(peak.get()));
    EXPECT_EQ(com::identity(list().LauchObj.get().get()), com::identity(m_mode.get()));
    EXPECT_EQ(com::identity(list().gsw.get().get()), com::identity(view()));
    EXPECT_DOUBLE_EQ(linkValue("DataX"), beOf(get(firstGroup().get(), "HighBEIndex").toLong()));
    EXPECT_TRUE(viewer::viewerState().GDataMark);
}

TEST_F(PeakModeTest, LeavingResetsTheLinkAndHidesThePeakBand) {
    const Object bar = objectOf(get(view(), "MDocBar"));
    const std::array<com::Variant, 1> name{com::Variant("mnuPeakPopUp")};
    const Object band = objectOf(com::getProperty(bar.get(), "Bands", name));
    // Shown beforehand, since a band that was already hidden would prove nothing about leaving.
    com::putProperty(band.get(), "Visible", com::Variant(true));
    // Gives the leave something to undo: a placed link and a set GDataMark.
    clickAbove(287.0);

    com::callMethod(m_mode.get(), "UnSetPeak");

    EXPECT_FALSE(get(band.get(), "Visible").toBool());
    EXPECT_EQ(linkValue("DataX"), 0.0);
    EXPECT_FALSE(get(link().get(), "Visible").toBool());
    EXPECT_EQ(graph().Hot, 1);
    EXPECT_FALSE(viewer::viewerState().GDataMark);
}

TEST_F(PeakModeTest, TheBackgroundNoneIsDisabledOnlyWhileTheModeIsCurrent) {
    EXPECT_FALSE(list().BGckEnabled[0]);
    EXPECT_TRUE(list().BGckEnabled[1]);
    EXPECT_TRUE(list().BGckEnabled[2]);
    com::callMethod(m_mode.get(), "UnSetPeak");
    EXPECT_TRUE(list().BGckEnabled[0]);
}

// What peak mode does otherwise than area mode, on the same gestures.
struct KindCase {
    const char* className;
    const char* enterMember;
    double typeOfNewMark;          // with the list's option "Linear" chosen
    bool clickOnShiftedCurveMarks; // the drawn curve lifted off the stored counts
    bool unmeasuredMarksStay;      // after a click outside every group
};

class MarkingKindTest : public markingtest::MarkingModeTest,
                        public testing::WithParamInterface<KindCase> {
protected:
    MarkingKindTest() { enter(GetParam().className, GetParam().enterMember); }
};

TEST_P(MarkingKindTest, NewMarkTakesTheListsBackgroundOnlyInAreaMode) {
    // With the same choice of 1 in the list, area mode must give the new mark type 1 and peak mode
    // type 2.
    list().BGck = 1;

    dragAlongCurve(291.0, 283.0);

    EXPECT_EQ(linkValue("bgtype"), GetParam().typeOfNewMark);
}

TEST_P(MarkingKindTest, CurveTestUsesDisplayedCountsInAreaModeAndStoredOnesInPeakMode) {
    // Lifts the drawn curve by 2000 without touching the stored counts. A press on the drawn curve
    // then starts a drag in area mode, while in peak mode it misses the stored curve and counts as
    // a click inside the group, which selects a peak.
    com::putProperty(current().get(), "YOffset", com::Variant(2000.0));
    com::callMethod(viewctltest::graphOf(current().get()).get(), "DataUpdate");

    down(px(291.0), curveY(291.0));

    EXPECT_EQ(marking().pointer().Dragging, GetParam().clickOnShiftedCurveMarks);
    EXPECT_EQ(!marking().CurrentPeak(), GetParam().clickOnShiftedCurveMarks);
}

TEST_P(MarkingKindTest, ClickOutsideEveryGroupRemovesUnmeasuredEndMarksOnlyInAreaMode) {
    clickAbove(287.0);
    const viewer::EndMark& marks = unmeasuredEndMarks();

    // 295.8 lies outside every group. Both modes drop the selected peak here, and only the fate of
    // the unmeasured marks differs.
    clickAbove(295.8);

    EXPECT_EQ(!marks.marks().empty(), GetParam().unmeasuredMarksStay);
    EXPECT_FALSE(list().pk());
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarkingKindTest,
                         testing::Values(KindCase{"AreaMode", "SetArea", 1, true, false},
                                         KindCase{"PeakMode", "SetPeak", 2, false, true}),
                         [](const auto& kind) { return std::string(kind.param.className); });

} // namespace
