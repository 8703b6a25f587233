// The satellite subtraction mode: entering and leaving with the "Tool Parameters" form, "&Do It",
// the keys and the pointer rules where they differ from the other tool modes; on a stand-in tool
// kit. Then the tool through the dispatcher with the real tool kit.
#include "Viewer/modes/SubSatelliteMode.h"

#include "Viewer/modes/tests/ToolModeFixture.h"
#include "platform/ui/KeyCodes.h"

#include <string>
#include <vector>

namespace {

using namespace tooltest;

class SubSatelliteModeTest : public ToolModeTest {
protected:
    SubSatelliteModeTest() { make("SubSatelliteMode"); }

    bool enterMode(int16_t shoFrm) { return enter("SetSubSatellite", shoFrm); }
    void leaveMode() { com::callMethod(m_mode.get(), "UnSetSubSatellite"); }
    Object currentPeak() { return objectOf(get(m_mode.get(), "CurrentPeak")); }
};

TEST_F(SubSatelliteModeTest, WithoutCurrentDatasetEnteringIsFalseAndMakesNothing) {
    noCurrentDataset();

    EXPECT_FALSE(enterMode(0));

    EXPECT_TRUE(kits.empty());
    EXPECT_FALSE(formLoaded());
    EXPECT_TRUE(graph().ZoomEnable);
    key(ui::KeyF10, 0);
    form().cmdExecute.fire();
    EXPECT_TRUE(calls.empty());
}

// ShoFrm 0 subtracts before entering returns, the form set up and hidden; 3 prepares the form
// and runs nothing. The menu is neither kept nor handed to the tool kit.
TEST_F(SubSatelliteModeTest, ShoFrmZeroRunsAtOnceAndThreeOnlyPrepares) {
    com::putProperty(m_mode.get(), "PopDualMode", get(view(), "popSetSpecs"));
    EXPECT_FALSE(objectOf(get(m_mode.get(), "PopDualMode")));
    for (const int16_t shoFrm : {0, 3}) {
        SCOPED_TRACE(shoFrm);
        calls.clear();

        ASSERT_TRUE(enterMode(shoFrm));

        const FakeDispatch& kit = *kits.back();
        EXPECT_EQ(kit.value("Gmode").toString(), "ST");
        EXPECT_TRUE(same(kit.object("SpecDoc").get(), doc().get()));
        EXPECT_EQ(kit.value("PopDualMode").vt, VT_EMPTY);
        EXPECT_FALSE(graph().ZoomEnable);
        EXPECT_TRUE(formLoaded());
        EXPECT_FALSE(form().Visible());
        EXPECT_EQ(form().FormMode(), "ST");
        EXPECT_EQ(executed(), shoFrm == 0 ? 1 : 0);
        leaveMode();
    }
}

TEST_F(SubSatelliteModeTest, TheShownFormsDoItAndF10EachRunTheSubtraction) {
    ASSERT_TRUE(enterMode(1));
    EXPECT_TRUE(form().Visible());

    form().cmdExecute.fire();
    form().cmdExecute.fire();
    key(ui::KeyF10, 0);

    EXPECT_EQ(calls, (std::vector<std::string>{"Execute", "Execute", "Keydown 121 0"}));
}

// Leaving unloads the form without sending the view to zoom mode; the element list, the drag
// link and the selected peak stay as they are.
TEST_F(SubSatelliteModeTest, LeavingUnloadsTheFormAndKeepsTheListAndTheLink) {
    ASSERT_TRUE(enterMode(1));
    clickAbove(287.0); // selects the first peak: the list shows it
    ASSERT_TRUE(viewer::IsFormLoaded("frmElementList"));
    const std::vector<std::string> switches = m_logic->calls;

    leaveMode();

    EXPECT_FALSE(formLoaded());
    EXPECT_EQ(m_logic->calls, switches);
    EXPECT_TRUE(graph().ZoomEnable);
    EXPECT_TRUE(viewer::IsFormLoaded("frmElementList"));
    EXPECT_TRUE(get(link().get(), "Visible").toBool());
    EXPECT_TRUE(same(currentPeak().get(), firstPeak().get()));
    calls.clear();
    key(ui::KeyF10, 0);
    EXPECT_TRUE(calls.empty());
}

// Unlike the integrate and differentiate modes, a click inside a peak's range selects the peak
// (without element lines), and the right button opens no menu.
TEST_F(SubSatelliteModeTest, AClickSelectsThePeakAndTheRightButtonDoesNothing) {
    viewer::viewerState().GShowMarkers = true;
    ASSERT_TRUE(enterMode(2));

    clickAbove(287.0);
    EXPECT_TRUE(same(currentPeak().get(), firstPeak().get()));
    EXPECT_TRUE(same(viewer::elementList().pk().get(), firstPeak().get()));
    EXPECT_FALSE(viewer::viewerState().GDataMark);

    graph().ScrollEnable = chart::pmBoth;
    down(px(287.0), curveY(287.0), 2);
    EXPECT_FALSE(menu().isVisible());
    EXPECT_EQ(graph().ScrollEnable, chart::pmBoth);
}

// A group whose background type is none the list has (outside None, Linear and Shirley): the
// peak is selected all the same and the list's background option stays as it was.
TEST_F(SubSatelliteModeTest, ABackgroundTypeOutsideTheOptionsKeepsTheOption) {
    ASSERT_TRUE(enterMode(2));
    const Object group = objectOf(get(firstPeak().get(), "Parent"));
    com::putProperty(group.get(), "BackgroundType", com::Variant(LONG(5)));
    viewer::ElementList& list = viewer::elementList();
    list.Load();
    list.BGck = 1;

    clickAbove(287.0);

    EXPECT_TRUE(same(currentPeak().get(), firstPeak().get()));
    EXPECT_TRUE(same(list.pk().get(), firstPeak().get()));
    EXPECT_EQ(list.BGck, 1);
    EXPECT_EQ(get(link().get(), "bgtype").toLong(), 5);
}

// ---- through the dispatcher, with the real tool kit ----

TEST_F(ToolDispatcherTest, SubtractingTheSatellitesOfAnAlSourceAddsTheResult) {
    // The dataset taken with a non-monochromated Al source.
    const auto engine =
        com::createInstance<IDataReductionEngine>(std::string("MirlReduce.DataReductionEngine"));
    com::ComPtr<IXRaySatelliteGroup> group;
    ASSERT_EQ(engine->CreateBuiltinSatelliteGroup(SrcAl, group.put()), S_OK);
    com::Bstr text;
    ASSERT_EQ(group->Serialize(&text), S_OK);
    const Object source = current();
    com::putProperty(source.get(), "XRayType", com::Variant(text.str()));
    const std::size_t before = spectra().size();

    pickAndDoIt("mnuSubSat");

    EXPECT_EQ(spectra().size(), before + 1);
    ASSERT_TRUE(current());
    EXPECT_FALSE(same(current().get(), source.get()));
    const auto result = current().query<ISpectrumDataset2>();
    ASSERT_TRUE(result);
    VARIANT_BOOL subtracted = VARIANT_FALSE;
    ASSERT_EQ(result->get_SatelliteSubtracted(&subtracted), S_OK);
    EXPECT_NE(subtracted, VARIANT_FALSE);
}

} // namespace
