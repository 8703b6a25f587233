// The two-spectrum alignment: the choice of the pair, the steps that move and scale the secondary
// by the markers, the arrow-key nudges by the resample form's steps and the hiding of the others.
#include "Viewer/graph/Defaults.h"
#include "Viewer/modes/ResampleForm.h"
#include "Viewer/modes/ToolModeForm.h"
#include "Viewer/toolkit/tests/PairFixture.h"
#include "platform/ui/KeyCodes.h"
#include "platform/vb/Error.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace toolkittest {
namespace {

using Shown = PairTest::Shown;

constexpr int16_t KeyX = 'X';
constexpr int16_t KeyY = 'Y';
constexpr int16_t KeyA = 'A';
constexpr int16_t KeyF5 = 116;

class AlignmentTest : public PairTest {
protected:
    ~AlignmentTest() override { viewer::UnloadForm(viewer::ResampleForm::FormName); }

    std::string arrowOf(const std::vector<std::string>& drawn, const char* colour) {
        const auto arrows = drawnWith(drawn, std::string("arrow ") + colour + " ");
        return arrows.size() == 1 ? arrows.front().substr(arrows.front().find(' ', 6)) : "";
    }
};

// ---- the choice of the pair -------------------------------------------------------------------

// Datasets in document order: C 1s, O 1s (the sample's), A, B (added).
struct PairCase {
    const char* name;
    std::array<Shown, 4> shown;
    int current;   // position of the view's current dataset
    bool chosen;   // EstablishPriSec's answer
    int primary;   // -1: none
    int secondary; // -1: none
};

TEST_F(AlignmentTest, EstablishPriSecTakesTheCheckedAndTheCurrentDataset) {
    const auto U = Shown::Unchecked, C = Shown::Checked, H = Shown::Hidden;
    const PairCase cases[] = {
        {"checked and shown", {H, H, C, U}, 3, true, 2, 3},
        {"two checked", {C, H, C, U}, 3, false, -1, -1},
        {"none shown unchecked", {H, H, C, H}, 3, false, -1, -1},
        {"none checked", {H, H, U, U}, 3, false, -1, -1},
        {"checked is current", {H, H, C, U}, 2, true, 2, 2},
        {"current is hidden", {U, H, C, H}, 1, true, 2, 1},
    };
    addDataset("A", peak);
    addDataset("B", peak);
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeKit("SS");
        const auto all = spectra();
        ASSERT_EQ(all.size(), 4u);
        for (std::size_t i = 0; i < all.size(); ++i)
            show(all[i].get(), c.shown[i]);
        com::putProperty(view(), "CSpectrum", com::Variant(all[std::size_t(c.current)].get()));

        EXPECT_EQ(kit().establishPriSec(4), c.chosen);
        const auto positionOf = [&](const com::ComPtr<ISpectrumDataset>& s) {
            for (std::size_t i = 0; i < all.size(); ++i)
                if (s && same(s.get(), all[i].get()))
                    return int(i);
            return -1;
        };
        EXPECT_EQ(positionOf(kit().PrimarySpec), c.primary);
        EXPECT_EQ(positionOf(kit().SecondarySpec), c.secondary);
        EXPECT_EQ(kit().InAlignment, c.chosen);
    }
    makeKit("SS");
    EXPECT_FALSE(kit().establishPriSec(0));
}

TEST_F(AlignmentTest, ThePairIsRedAndGreenCheckedAndItsMarkersLive) {
    choosePair(peak, peak);
    const auto colourOf = [&](ISpectrumDataset* s) {
        const int16_t series = get(viewctltest::graphOf(s).get(), "grapharray").toShort();
        return graph().SeriesList[std::size_t(series)].Color;
    };
    const auto property = [](ISpectrumDataset* s) {
        com::ComPtr<IPropertyList> list;
        com::check(s->get_Properties(list.put()));
        com::Variant value;
        com::check(list->get_Item(com::Variant("Color"), value.out()));
        return value.toLong();
    };
    EXPECT_EQ(colourOf(m_pri.get()), 255);
    EXPECT_EQ(property(m_pri.get()), 255);
    EXPECT_EQ(colourOf(m_sec.get()), 65280);
    EXPECT_EQ(property(m_sec.get()), 65280);
    EXPECT_TRUE(graphFlag(m_pri.get(), "SVisible"));
    EXPECT_TRUE(graphFlag(m_sec.get(), "SVisible"));
    EXPECT_TRUE(kit().PriMarker->Visible && kit().SecMarker->Visible && kit().YMarker->Visible);
    EXPECT_TRUE(same(kit().YMarker->spec.get(), m_sec.get()));
    // A primary once set stays.
    EXPECT_FALSE(kit().SetPrimary(1));
    EXPECT_TRUE(same(kit().PrimarySpec.get(), m_pri.get()));
}

// ---- the alignment steps ----------------------------------------------------------------------

TEST_F(AlignmentTest, ShiftXMovesTheSecondaryByTheMarkedEnergyDifference) {
    choosePair(peak, peak, 1.5); // the secondary's peak shows at 286.3
    place(*kit().PriMarker, PeakBe);
    place(*kit().SecMarker, PeakBe + 1.5);
    const auto before = paintOnCanvas();
    ASSERT_NE(arrowOf(before, "255"), arrowOf(before, "65280"));

    kit().keyDown(KeyX, ui::ShiftMask);

    EXPECT_NEAR(number(m_sec.get(), &ISpectrumDataset::get_XShift), 0.0, 1e-9);
    EXPECT_NEAR(kit().SecMarker->Be, kit().PriMarker->Be, 1e-9);
    const auto after = paintOnCanvas();
    EXPECT_FALSE(arrowOf(after, "255").empty());
    EXPECT_EQ(arrowOf(after, "255"), arrowOf(after, "65280"));
}

TEST_F(AlignmentTest, TheShiftAndScaleButtonsOfTheFormRunTheirSteps) {
    viewer::UnloadForm(viewer::ToolParameters::FormName);
    choosePair(
        peak, [](double be) { return 2 * peak(be) + 50; }, 1.5);
    EXPECT_TRUE(form().loaded());
    place(*kit().PriMarker, PeakBe);
    place(*kit().SecMarker, PeakBe + 1.5);
    place(*kit().YMarker, 281.0 + 1.5);
    paintOnCanvas();

    form().cmdShiftAdd.fire();
    EXPECT_NEAR(number(m_sec.get(), &ISpectrumDataset::get_XShift), 0.0, 1e-9);
    com::check(m_sec->put_XShift(1.5));
    kit().SecMarker->Be = PeakBe + 1.5;
    form().cmdShift.fire();
    EXPECT_NEAR(number(m_sec.get(), &ISpectrumDataset::get_XShift), 0.0, 1e-9);
    form().cmdScale.fire();
    EXPECT_NEAR(number(m_sec.get(), &ISpectrumDataset::get_YScale), 0.5, 1e-12);
}

// The engine's links to the form's buttons end with whichever of the two goes first: a mode that
// is left unloads the form and drops its instance before it releases the engine.
TEST_F(AlignmentTest, TheLinksToTheFormsButtonsEndWithTheEngineOrTheForm) {
    const auto bound = [] {
        return std::vector<std::size_t>{form().cmdShift.size(), form().cmdShiftAdd.size(),
                                        form().cmdScale.size()};
    };
    const std::vector<std::size_t> none{0, 0, 0};
    choosePair(peak, peak, 1.5);
    ASSERT_EQ(bound(), (std::vector<std::size_t>{1, 1, 1}));
    const std::weak_ptr<viewer::ToolParameters> first = viewer::viewerState().toolParameters;

    viewer::UnloadToolForm();
    ASSERT_TRUE(first.expired());
    m_kit = nullptr; // the sanitizer catches a link that reaches into the freed form
    EXPECT_EQ(bound(), none);

    // The engine released first takes its links off the form that stays.
    makeKit("SS");
    show(m_pri.get(), Shown::Checked);
    show(m_sec.get(), Shown::Unchecked);
    select("Sec");
    ASSERT_TRUE(kit().establishPriSec(SHORT(spectra().size())));
    ASSERT_EQ(bound(), (std::vector<std::size_t>{1, 1, 1}));
    m_kit = nullptr;
    EXPECT_EQ(bound(), none);
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(AlignmentTest, ShiftXWithCtrlDoesNothing) {
    choosePair(peak, peak, 1.5);
    place(*kit().PriMarker, PeakBe);
    place(*kit().SecMarker, PeakBe + 1.5);
    paintOnCanvas();
    kit().keyDown(KeyX, ui::ShiftMask | ui::CtrlMask);
    EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_XShift), 1.5);
}

TEST_F(AlignmentTest, ShiftYOffsetsTheSecondaryByTheMarkedCountDifference) {
    choosePair(peak, [](double be) { return peak(be) + 300; });
    place(*kit().PriMarker, PeakBe);
    place(*kit().SecMarker, PeakBe);
    place(*kit().YMarker, 281.0);
    paintOnCanvas();
    const double lineCount = kit().YMarker->cnts;
    ASSERT_DOUBLE_EQ(kit().SecMarker->cnts - kit().PriMarker->cnts, 300);

    kit().keyDown(KeyY, ui::ShiftMask);

    EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_YOffset), -300);
    EXPECT_DOUBLE_EQ(kit().SecMarker->cnts, kit().PriMarker->cnts);
    EXPECT_DOUBLE_EQ(kit().YMarker->cnts, lineCount - 300);
    const auto after = paintOnCanvas();
    EXPECT_EQ(arrowOf(after, "255"), arrowOf(after, "65280"));
}

// Step 8 on a secondary of twice the primary's counts and 50 more: with the line on the base the
// secondary rises enough for the two-point scale; with the line beside the peak it does not.
TEST_F(AlignmentTest, ShiftAScalesTheSecondaryAtOneOrTwoPoints) {
    struct Case {
        const char* name;
        double lineBe;
        double scale;
        double offset;
    };
    const double pp = peak(PeakBe);
    const Case cases[] = {
        {"two points", 281.0, 0.5, -50},
        {"one point", PeakBe - Step, pp / (2 * pp + 50), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeKit("SS");
        for (const char* name : {"Pri", "Sec"})
            if (const Object s = named(name))
                Defaults::PurgeSpectrum(s.query<ISpectrumDataset>().get(), view());
        choosePair(peak, [](double be) { return 2 * peak(be) + 50; });
        place(*kit().PriMarker, PeakBe);
        place(*kit().SecMarker, PeakBe);
        place(*kit().YMarker, c.lineBe);
        paintOnCanvas();

        kit().keyDown(KeyA, ui::ShiftMask);

        EXPECT_NEAR(number(m_sec.get(), &ISpectrumDataset::get_YScale), c.scale, 1e-12);
        EXPECT_NEAR(number(m_sec.get(), &ISpectrumDataset::get_YOffset), c.offset, 1e-9);
        LONG arrow = 0;
        com::check(m_sec->TIndexofBE(PeakBe, &arrow));
        EXPECT_NEAR(shownCount(m_sec.get(), arrow), pp, 1e-6); // the arrows' counts agree
    }
}

TEST_F(AlignmentTest, ShiftAOnAZeroCountRaisesAndChangesNothing) {
    choosePair(peak, [](double) { return 0.0; });
    place(*kit().PriMarker, PeakBe);
    place(*kit().SecMarker, PeakBe);
    place(*kit().YMarker, 281.0);
    paintOnCanvas();
    EXPECT_THROW(kit().grossAlign(8), vb::Error);
    EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_YScale), 1);
    EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_YOffset), 0);
}

TEST_F(AlignmentTest, StepsWithoutAPairDoNothing) {
    addDataset("Sec", peak);
    kit().grossAlign(6);
    kit().grossAlign(8);
    EXPECT_DOUBLE_EQ(
        number(named("Sec").query<ISpectrumDataset>().get(), &ISpectrumDataset::get_XShift), 0);
    EXPECT_FALSE(kit().Nudge(0, ui::KeyLeft));
}

// ---- the arrow keys -----------------------------------------------------------------------------

TEST_F(AlignmentTest, NudgeMovesTheSecondaryByTheResampleSteps) {
    struct Case {
        int16_t key;
        int16_t shift;
        const char* xStep;
        double xShift;
        double yOffset;
        double yScale;
    };
    const Case cases[] = {
        {ui::KeyLeft, 0, "1", 1, 0, 1},     {ui::KeyRight, 0, "1", -1, 0, 1},
        {ui::KeyLeft, 2, "2.5", 2.5, 0, 1}, {ui::KeyUp, 0, "1", 0, 1, 1},
        {ui::KeyDown, 0, "1", 0, -1, 1},    {ui::KeyUp, 1, "1", 0, 0, 1.1},
        {ui::KeyDown, 1, "1", 0, 0, 0.9},   {ui::KeyUp, 2, "1", 0, 0, 1},
        {ui::KeyHome, 0, "1", 0, 0, 1},
    };
    choosePair(peak, peak);
    paintOnCanvas();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " shift " << c.shift);
        for (auto setter : {&ISpectrumDataset::put_XShift, &ISpectrumDataset::put_YOffset})
            com::check((m_sec.get()->*setter)(0));
        com::check(m_sec->put_YScale(1));
        viewer::resampleForm().setTxtXOffset(c.xStep);
        const double be = kit().SecMarker->Be;
        const double cnts = kit().SecMarker->cnts;

        EXPECT_TRUE(kit().Nudge(c.shift, c.key));

        EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_XShift), c.xShift);
        EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_YOffset), c.yOffset);
        EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_YScale), c.yScale);
        EXPECT_DOUBLE_EQ(kit().SecMarker->Be, be + c.xShift);
        EXPECT_DOUBLE_EQ(kit().SecMarker->cnts, cnts + c.yOffset);
    }
}

TEST_F(AlignmentTest, NudgeRefusesAStepThatIsNoNumber) {
    choosePair(peak, peak);
    viewer::resampleForm().setTxtXOffset("one");
    m_boxes->push(ui::Answer::Ok);

    EXPECT_FALSE(kit().Nudge(0, ui::KeyLeft));

    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "Nudge()");
    EXPECT_EQ(m_boxes->questions()[0].text, "Type mismatch= 13");
    EXPECT_DOUBLE_EQ(number(m_sec.get(), &ISpectrumDataset::get_XShift), 0);
}

// ---- the others hidden --------------------------------------------------------------------------

TEST_F(AlignmentTest, F5TwiceShowsTheDatasetsAsBefore) {
    addDataset("Other", peak);
    choosePair(peak, peak);
    show(named("C 1s").get(), Shown::Unchecked);
    show(named("Other").get(), Shown::Checked);
    std::vector<bool> shownBefore;
    for (const Object& s : spectra())
        shownBefore.push_back(graphFlag(s.get(), "Visible"));

    kit().keyDown(KeyF5, 0);
    for (const Object& s : spectra()) {
        const bool pair = same(s.get(), m_pri.get()) || same(s.get(), m_sec.get());
        EXPECT_EQ(graphFlag(s.get(), "Visible"), pair) << text(s.get(), "Name");
    }

    kit().keyDown(KeyF5, 0);
    std::size_t i = 0;
    for (const Object& s : spectra()) {
        SCOPED_TRACE(text(s.get(), "Name"));
        EXPECT_EQ(graphFlag(s.get(), "Visible"), shownBefore[i]);
        EXPECT_EQ(graphFlag(s.get(), "SVisible"), shownBefore[i]); // checked as they were shown
        EXPECT_EQ(get(s.get(), "Visible").toBool(), shownBefore[i]);
        ++i;
    }
}

TEST_F(AlignmentTest, CenterMarkersWithoutAPairShowsItsBox) {
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(kit().CenterMarkers());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "CenterMarkers()");
}

TEST_F(AlignmentTest, AnchoredWantsTheCurrentDatasetUntransformed) {
    const auto s = addDataset("Sec", peak);
    select("Sec");
    EXPECT_TRUE(kit().Anchored());
    com::check(s->put_YScale(2));
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(kit().Anchored());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "Primary spectrum must be anchored");
    EXPECT_EQ(m_boxes->questions()[0].caption, "Message");
}

} // namespace
} // namespace toolkittest
