#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ResampleForm.h"
#include "Viewer/modes/SpectraMode.h"
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/modes/tests/ToolModeFixture.h"
#include "Viewer/tests/FakeDispatch.h"
#include "platform/ui/KeyCodes.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/vb/Error.h"

#include <QMenu>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tooltest::form;
using tooltest::formLoaded;
using tooltest::get;
using tooltest::Object;
using tooltest::objectOf;
using tooltest::same;
using viewertest::FakeDispatch;

struct Kind {
    const char* className;
    const char* enter;
    const char* leave;
    const char* code;

    friend void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.className; }
};

const Kind kinds[] = {{"AddSpecMode", "SetAddSpec", "UnSetAddSpec", "AS"},
                      {"SubSpecMode", "SetSubSpec", "UnSetSubSpec", "SS"}};

// The mode of a kind given the view, the chart, the document and the view's two-dataset menu as
// the dispatcher gives them. Its tool kits are the recorders of the tool modes' tests that also
// choose a pair (as m_paired says) and save or restore the settings.
class SpectraModesTest : public tooltest::ToolModeTest, public ::testing::WithParamInterface<Kind> {
protected:
    SpectraModesTest() {
        auto& maker = viewer::viewerState().newGraphObject;
        maker = [this, previous = maker](const std::string& name) -> com::ComPtr<IDispatch> {
            com::ComPtr<IDispatch> made = previous(name);
            if (name == "ToolKit")
                addPairMembers(*kits.back());
            return made;
        };
        make(GetParam().className);
        com::putProperty(m_mode.get(), "PopDualMode", get(view(), "popSetSpecs"));
    }
    ~SpectraModesTest() override { viewer::UnloadForm(viewer::ToolParameters::FormName); }

    void addPairMembers(FakeDispatch& kit) {
        kit.addMethod("EstablishPriSec", [this](std::vector<com::Variant>& args) {
            calls.push_back("EstablishPriSec " + args.at(0).toString());
            return com::Variant(m_paired);
        });
        kit.addMethod("SaveRestoreSettings", [this](std::vector<com::Variant>& args) {
            const bool ofTheDocument = same(objectOf(args.at(0)).get(), doc().get());
            calls.push_back(saved(args.at(1).toBool()) + (ofTheDocument ? "" : " of another"));
            if (m_settingsFail)
                throw vb::Error(vb::errObjectNotSet);
            return com::Variant(true);
        });
    }

    bool enterMode(int16_t shoFrm, bool newSetup = true) {
        return enter(GetParam().enter, shoFrm, newSetup);
    }
    void leaveMode() { com::callMethod(m_mode.get(), GetParam().leave); }
    viewer::SubtractionMode& rules() {
        if (auto* add = dynamic_cast<viewer::AddSpecMode*>(m_mode.get()))
            return add->tool();
        return dynamic_cast<viewer::SubSpecMode&>(*m_mode).tool();
    }
    static std::string saved(bool save) {
        return save ? "SaveRestoreSettings True" : "SaveRestoreSettings False";
    }
    IDispatch* kit() { return kits.back().get(); }

    bool m_paired = true;
    bool m_settingsFail = false;
};

TEST_P(SpectraModesTest, WithoutCurrentDatasetEnteringIsFalseSilentlyAndKeysAreIgnored) {
    noCurrentDataset();

    EXPECT_FALSE(enterMode(1));

    EXPECT_TRUE(kits.empty());
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_FALSE(formLoaded());
    EXPECT_TRUE(graph().ZoomEnable);
    key(ui::KeyF10, 0);
    leaveMode();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_P(SpectraModesTest, EnteringGivesTheToolKitTheModeAndSavesTheSettings) {
    ASSERT_TRUE(enterMode(1));

    EXPECT_EQ(kits.size(), 1U);
    EXPECT_EQ(get(kit(), "Gmode").toString(), GetParam().code);
    EXPECT_TRUE(
        same(objectOf(get(kit(), "ChartObj")).get(), objectOf(get(view(), "miGSControl")).get()));
    EXPECT_TRUE(same(objectOf(get(kit(), "ViewCtl")).get(), view()));
    EXPECT_TRUE(same(objectOf(get(kit(), "SpecDoc")).get(), doc().get()));
    EXPECT_TRUE(same(objectOf(get(kit(), "PopDualMode")).get(),
                     objectOf(get(view(), "popSetSpecs")).get()));
    const std::string count = std::to_string(spectra().size());
    EXPECT_EQ(calls, (std::vector<std::string>{saved(true), "EstablishPriSec " + count}));
    EXPECT_FALSE(graph().ZoomEnable);
}

TEST_P(SpectraModesTest, WithoutAPairEnteringShowsTheMessageAndIsFalse) {
    m_paired = false;
    m_boxes->push(ui::Answer::Ok);

    EXPECT_FALSE(enterMode(1));

    const auto boxes = m_boxes->questions();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, viewer::PairFailedMessage);
    EXPECT_EQ(boxes[0].icon, ui::Icon::None);
    EXPECT_FALSE(formLoaded());
    EXPECT_TRUE(graph().ZoomEnable);
    // The settings saved on entering are restored on leaving.
    calls.clear();
    leaveMode();
    EXPECT_EQ(calls, (std::vector<std::string>{saved(false)}));
}

// ShoFrm: 0 runs the tool at once behind the hidden form, 1 shows the form whose "&Do It" runs
// it, 2 skips the pair and hides the form.
TEST_P(SpectraModesTest, TheFormByShoFrm) {
    struct Case {
        int16_t shoFrm;
        bool shown;
        std::vector<std::string> calls;
    };
    const std::string count = "EstablishPriSec " + std::to_string(spectra().size());
    const Case cases[] = {{0, false, {saved(true), count, "Execute"}},
                          {1, true, {saved(true), count}},
                          {2, false, {saved(true)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shoFrm);
        calls.clear();
        m_paired = c.shoFrm != 2; // with 2 the pair counts as established unasked

        ASSERT_TRUE(enterMode(c.shoFrm));

        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(formLoaded());
        EXPECT_EQ(form().Visible(), c.shown);
        EXPECT_EQ(form().FormMode(), GetParam().code);
        EXPECT_TRUE(same(form().ViewerCtl().get(), view()));
        EXPECT_FALSE(graph().ZoomEnable);
        calls.clear();
        form().cmdExecute.fire();
        EXPECT_EQ(calls,
                  c.shown ? std::vector<std::string>{"Execute"} : std::vector<std::string>{});
        leaveMode();
    }
}

TEST_P(SpectraModesTest, LeavingRestoresTheSettingsAndUnloadsBothForms) {
    ASSERT_TRUE(enterMode(1));
    viewer::resampleForm().txtXOffset(); // loads it
    ASSERT_TRUE(viewer::IsFormLoaded(viewer::ResampleForm::FormName));
    calls.clear();
    const std::vector<std::string> switches = m_logic->calls;

    leaveMode();

    EXPECT_EQ(calls, (std::vector<std::string>{saved(false)}));
    EXPECT_FALSE(formLoaded());
    EXPECT_FALSE(viewer::IsFormLoaded(viewer::ResampleForm::FormName));
    EXPECT_EQ(m_logic->calls, switches); // the view was not sent to zoom mode
    EXPECT_TRUE(graph().ZoomEnable);
    EXPECT_TRUE(m_boxes->questions().empty());
    calls.clear();
    key(ui::KeyF10, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_P(SpectraModesTest, KeysReachTheToolKitAndCurrentPeakIsNone) {
    ASSERT_TRUE(enterMode(2));
    calls.clear();

    key(ui::KeyF10, 0);
    keyUp(ui::KeyF10, 0);

    EXPECT_EQ(calls, (std::vector<std::string>{"Keydown 121 0"}));
    EXPECT_FALSE(objectOf(get(m_mode.get(), "CurrentPeak")));
}

// The menu opens on a right press while the view has a current dataset, also while the tool
// kit takes the pointer.
TEST_P(SpectraModesTest, RightButtonOpensTheTwoDatasetMenu) {
    ASSERT_TRUE(enterMode(2));
    hooksAnswer = true;
    const Object shown = current();
    const int32_t x = px(287.0);
    const int32_t y = curveY(287.0);
    for (const bool withCurrent : {false, true}) {
        SCOPED_TRACE(withCurrent);
        com::putProperty(
            view(), "CSpectrum",
            com::Variant(withCurrent ? shown.get() : static_cast<IDispatch*>(nullptr)));
        graph().ScrollEnable = chart::pmBoth;
        calls.clear();

        down(x, y, 2);

        EXPECT_EQ(menu().isVisible(), withCurrent);
        EXPECT_EQ(graph().ScrollEnable, withCurrent ? chart::pmNone : chart::pmBoth);
        EXPECT_TRUE(calls.empty());
        menu().hide();
    }
}

// Once the tool kit has its pair it takes every move, left press and release: the mode's own
// rules do nothing, but the chart is still repainted.
TEST_P(SpectraModesTest, TheToolKitTakingThePointerStopsTheModesRules) {
    ASSERT_TRUE(enterMode(1));
    hooksAnswer = true;
    calls.clear();
    graph().Cursor = 0;
    graph().ScrollEnable = chart::pmNone;

    dragAlongCurve(285.0, 289.0);

    EXPECT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls.front(), "CheckForDrag 1");
    EXPECT_EQ(calls.back(), "ResetMarkers 1");
    EXPECT_FALSE(rules().marking().link()); // no move reached the hover test
    EXPECT_FALSE(rules().marking().pointer().Dragging);
    EXPECT_EQ(graph().ScrollEnable, chart::pmNone); // the release did not rescale
}

// Without a pair the mode draws a link of its own from the curve, bound to the view.
TEST_P(SpectraModesTest, ADragAlongTheCurveDrawsTheModesOwnLink) {
    m_paired = false;
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(enterMode(1));

    move(px(285.0), curveY(285.0)); // the hover test makes the link
    dragAlongCurve(285.0, 289.0);

    const Object link = rules().marking().link();
    ASSERT_TRUE(link);
    EXPECT_FALSE(same(link.get(), OmniraGlobals::SharedDlink().get()));
    EXPECT_TRUE(same(objectOf(get(link.get(), "cdoc")).get(), view()));
    EXPECT_TRUE(get(link.get(), "Visible").toBool());
    const auto [low, high] =
        std::minmax({get(link.get(), "DataX").toDouble(), get(link.get(), "DataDX").toDouble()});
    EXPECT_NEAR(low, 285.0, 0.2);
    EXPECT_NEAR(high, 289.0, 0.2);
    EXPECT_FALSE(rules().marking().pointer().Dragging);
    EXPECT_EQ(graph().ScrollEnable, chart::pmBoth);

    // The link is the mode's for its life: leaving and entering again keep it.
    leaveMode();
    EXPECT_TRUE(enterMode(2));
    EXPECT_TRUE(same(rules().marking().link().get(), link.get()));
}

// A press inside a peak group shows that peak's element line markers, without selecting it.
TEST_P(SpectraModesTest, APressInsideAGroupShowsItsMarkersOnly) {
    ASSERT_TRUE(enterMode(2));
    for (const bool markersOn : {false, true}) {
        SCOPED_TRACE(markersOn);
        viewer::viewerState().GShowMarkers = markersOn;
        viewer::viewerState().GDataMark = nullptr;

        clickAbove(287.0);

        EXPECT_EQ(viewer::viewerState().GDataMark != nullptr, markersOn);
        EXPECT_FALSE(objectOf(get(m_mode.get(), "CurrentPeak")));
        EXPECT_FALSE(list().pk());
        EXPECT_TRUE(graph().ZoomEnable);
    }
}

// A click on a peak's caption lays the mode's link over the peak's group and shows the peak's
// element line markers; the element list is left alone and the chart keeps its scaling.
TEST_P(SpectraModesTest, AClickOnAPeaksCaptionLaysTheLinkOverItsGroup) {
    ASSERT_TRUE(enterMode(2));
    const Object note = viewctltest::itemsOf(firstPeak().get(), "Annotations").front();
    const Object text = viewctltest::graphOf(note.get());
    const auto x = static_cast<int32_t>(std::lround(get(text.get(), "SDX").toDouble()));
    const auto y = static_cast<int32_t>(std::lround(get(text.get(), "SDY").toDouble()));
    // As the view makes a peak's caption (the loaded sample's captions carry no parent type).
    com::putProperty(text.get(), "parenttype", com::Variant(SHORT(2)));
    graph().ScrollEnable = chart::pmNone;

    move(x, y);
    ASSERT_TRUE(rules().marking().pointer().OverText);
    down(x, y);
    up(x, y);

    const Object link = rules().marking().link();
    ASSERT_TRUE(link);
    EXPECT_FALSE(same(link.get(), OmniraGlobals::SharedDlink().get()));
    EXPECT_DOUBLE_EQ(get(link.get(), "DataX").toDouble(),
                     beOf(get(firstGroup().get(), "HighBEIndex").toLong()));
    EXPECT_DOUBLE_EQ(get(link.get(), "DataDX").toDouble(),
                     beOf(get(firstGroup().get(), "LowBEIndex").toLong()));
    EXPECT_TRUE(get(link.get(), "Visible").toBool());
    EXPECT_TRUE(viewer::viewerState().GDataMark);
    EXPECT_FALSE(rules().marking().pointer().Dragging);
    EXPECT_FALSE(viewer::IsFormLoaded(viewer::ElementList::FormName));
    EXPECT_FALSE(list().pk());
    EXPECT_EQ(graph().ScrollEnable, chart::pmNone); // no return to automatic scaling
    EXPECT_TRUE(graph().ZoomEnable);
}

// A failure is shown under the member's title with its number: entering answers False, leaving
// stops at the failing step.
TEST_P(SpectraModesTest, FailuresAreShownUnderTheMembersTitles) {
    const std::string number = "= " + std::to_string(vb::errObjectNotSet);
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);
    m_settingsFail = true;
    EXPECT_FALSE(enterMode(1));
    m_settingsFail = false;
    ASSERT_TRUE(enterMode(1));
    m_settingsFail = true;

    leaveMode();

    EXPECT_TRUE(formLoaded()); // the steps after the restore are not done
    EXPECT_FALSE(graph().ZoomEnable);
    const auto boxes = m_boxes->questions();
    ASSERT_EQ(boxes.size(), 2U);
    const std::string titles[] = {std::string(GetParam().enter) + "()",
                                  std::string(GetParam().leave) + "()"};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, titles[i]);
        EXPECT_TRUE(boxes[i].text.ends_with(number)) << boxes[i].text;
        EXPECT_EQ(boxes[i].icon, ui::Icon::Exclamation);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpectraModesTest, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& p) {
                             return std::string(p.param.className);
                         });

// Through the dispatcher with the real tool kit: C 1s checked visible, a moved copy of it
// current; the add tool picked with its form shown, then F10 adds them.
class SpectraModesThroughViewTest : public tooltest::ToolDispatcherTest {};

TEST_F(SpectraModesThroughViewTest, F10AddsTheCheckedAndTheCurrentDataset) {
    const Object primary = current();
    const Object secondary = objectOf(com::callMethod(primary.get(), "Clone"));
    com::putProperty(secondary.get(), "Region", com::Variant("C 1s moved"));
    com::putProperty(secondary.get(), "Name", com::Variant("C 1s moved"));
    com::putProperty(secondary.get(), "XShift", com::Variant(0.5));
    const std::array<com::Variant, 1> added{com::Variant(secondary.get())};
    com::callMethod(get(doc().get(), "Datasets").pdispVal, "Add", added);
    com::callMethod(view(), "HookupSpec");
    for (const Object& spectrum : spectra())
        com::putProperty(viewctltest::graphOf(spectrum.get()).get(), "SVisible",
                         com::Variant(same(spectrum.get(), primary.get())));
    com::putProperty(viewctltest::graphOf(secondary.get()).get(), "Visible", com::Variant(true));
    com::putProperty(view(), "CSpectrum", com::Variant(secondary.get()));
    paint();

    click("mnuToolM");
    if (!checked("mnuShoSetUp"))
        click("mnuShoSetUp");
    click("mnuAdd");
    ASSERT_TRUE(formLoaded());
    ASSERT_TRUE(form().Visible());
    form().OptLocation_Click(1); // "Source Region Name +(code)"

    QTest::keyClick(&m_view->graph1(), Qt::Key_F10); // reaches the view, which hands it on

    std::vector<std::string> regions;
    for (const Object& spectrum : spectra())
        regions.push_back(get(spectrum.get(), "Region").toString());
    EXPECT_NE(std::ranges::find(regions, "C 1s(AddSpc)"), regions.end())
        << ::testing::PrintToString(regions);
    EXPECT_TRUE(m_boxes->questions().empty());
    viewer::UnloadForm(viewer::ToolParameters::FormName);
}

} // namespace
