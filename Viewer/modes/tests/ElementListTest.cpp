// The element list on a real view control with the sample project: the element buttons, the
// chemical shift and BE shift boxes, the background option with the end marks, the pin, Find,
// closing and unloading, and the view's calls into the list.
#include "Viewer/modes/ElementList.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/modes/EndMark.h"
#include "Viewer/view/tests/FakeModeLogic.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/ui/MessageService.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace viewctltest;

namespace {

struct TableLine {
    std::string name;
    double be;
    std::optional<double> low; // none: Null
    std::optional<double> high;
};

// An element table as the view holds it: (column, row), nine columns.
com::Variant elementTable(const std::vector<TableLine>& lines) {
    const SAFEARRAYBOUND bounds[2] = {{9, 0}, {static_cast<ULONG>(lines.size()), 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    com::Variant result = com::Variant::fromArray(table);
    const auto bound = [](const std::optional<double>& value) {
        com::Variant cell;
        if (value)
            cell = com::Variant(*value);
        else
            cell.vt = VT_NULL;
        return cell;
    };
    for (LONG r = 0; r < static_cast<LONG>(lines.size()); ++r) {
        const TableLine& l = lines[static_cast<std::size_t>(r)];
        const std::array<com::Variant, 6> row{com::Variant(l.name), com::Variant(LONG(8)),
                                              com::Variant(l.be),   com::Variant(1.0),
                                              bound(l.low),         bound(l.high)};
        for (LONG c = 0; c < 6; ++c) {
            const LONG at[2] = {c, r};
            com::check(SafeArrayPutElement(table, at, &row[static_cast<std::size_t>(c)]));
        }
    }
    return result;
}

std::vector<std::string> shownButtons(const viewer::ElementList& list) {
    std::vector<std::string> shown;
    for (const auto& button : list.ESelectBtn)
        if (button.Visible)
            shown.push_back(button.Caption + " @" + button.Tag);
    return shown;
}

class ElementListTest : public ViewCtlTest {
protected:
    static viewer::ElementList& list() { return viewer::elementList(); }

    // The view with the sample document, its first region current, and the list bound to it.
    void open() {
        site();
        loadSample();
        com::putProperty(view(), "CSpectrum", com::Variant(spectra().front().get()));
        list().Spectrum(dataset().get(), view(), "Area");
    }
    com::ComPtr<ISpectrumDataset> dataset() { return spectra().front().query<ISpectrumDataset>(); }
    // The first peak of the first region, with its graph object.
    com::ComPtr<IPeak> peak() {
        const auto groups = itemsOf(dataset().get(), "CompositionGroups");
        return itemsOf(groups.front().get(), "Peaks").front().query<IPeak>();
    }
    static double beOf(IPeak* p) {
        double be = 0;
        com::check(p->get_Be(&be));
        return be;
    }
    static void setAtomId(IPeak* p, const std::optional<std::string>& atomId) {
        com::ComPtr<IPropertyList> properties;
        com::check(p->get_Properties(properties.put()));
        com::Variant held;
        const bool present = SUCCEEDED(properties->get_Item(com::Variant("AtomID"), held.out()));
        if (present)
            com::check(properties->Remove(com::Variant("AtomID")));
        if (atomId)
            com::check(
                properties->Add(com::Bstr(std::string("AtomID")).get(), com::Variant(*atomId)));
    }
    double beShift() {
        double shift = 0;
        com::check(dataset()->get_BEShift(&shift));
        return shift;
    }

    // The launching mode, as the list reads it: an object whose MarkLink is a drag link (the end
    // marks' class has that member).
    void launch() {
        m_mode = viewer::CreateEndMarkObject();
        m_link = viewer::CreateDlinkObject();
        com::putProperty(m_mode.get(), "MarkLink", com::Variant(m_link.get()));
        com::putProperty(m_link.get(), "DataX", com::Variant(290.0));
        com::putProperty(m_link.get(), "DataDX", com::Variant(280.0));
        list().LauchObj = m_mode.get();
    }
    static std::size_t endMarks() {
        IDispatch* marks = viewer::viewerState().SharedEndMarks.get();
        return marks ? static_cast<viewer::EndMark*>(
                           static_cast<com::ComObject<viewer::EndMark>*>(marks))
                           ->marks()
                           .size()
                     : 0;
    }

    FakeModeLogic m_modes; // made before the view, which makes its mode logic
    Object m_mode;
    Object m_link;
    std::shared_ptr<ui::ScriptedMessageService> m_messages =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_messageScope{m_messages};
};

TEST_F(ElementListTest, TheButtonsOfferTheLinesWhoseWindowHoldsTheEnergy) {
    const com::Variant table = elementTable({{"C 1s", 284.5, 283.0, 286.0},
                                             {"Ru 3d", 280.0, 280.0, 284.0},
                                             {"X 1s", 284.0, std::nullopt, 290.0},
                                             {"O 1s", 531.0, 529.0, 533.0}});
    struct Case {
        double energy;
        std::vector<std::string> shown;
    };
    for (const Case& c : {Case{284.0, {"C 1s - 284.5 @0", "Ru 3d - 280 @1"}},
                          Case{283.0, {"C 1s - 284.5 @0", "Ru 3d - 280 @1"}}, // lower bound
                          Case{286.0, {"C 1s - 284.5 @0"}},                   // upper bound
                          Case{280.0, {"Ru 3d - 280 @1"}}, Case{100.0, {}}}) {
        list().ClearIDs();
        list().ScrollTop = 300;
        list().FillElBtn(c.energy, table);
        EXPECT_EQ(shownButtons(list()), c.shown) << c.energy;
        EXPECT_EQ(list().ScrollTop, 0) << "a complete scan scrolls back to the first button";
    }
}

TEST_F(ElementListTest, FortyOneMatchesFillEveryButtonAndKeepTheScrollPosition) {
    std::vector<TableLine> lines;
    for (int i = 0; i < 45; ++i)
        lines.push_back({"L" + std::to_string(i), 100.0, 99.0, 101.0});
    list().ClearIDs();
    list().ScrollTop = 300;
    list().FillElBtn(100.0, elementTable(lines));
    const auto shown = shownButtons(list());
    ASSERT_EQ(shown.size(), 41u);
    EXPECT_EQ(shown.back(), "L40 - 100 @40");
    EXPECT_EQ(list().ScrollTop, 300);
}

TEST_F(ElementListTest, LoadingShowsNoButtonsAndUnloadingRestoresTheDesign) {
    EXPECT_FALSE(viewer::IsFormLoaded("FRMELEMENTLIST"));
    EXPECT_FALSE(viewer::viewerState().elementList) << "asking does not make the form";
    list().findTxt = "Au";
    list().Caption = "C 1s";
    list().Load();
    EXPECT_TRUE(viewer::IsFormLoaded("FRMELEMENTLIST"));
    EXPECT_TRUE(shownButtons(list()).empty());
    EXPECT_FALSE(list().UndoBtnEnabled);
    viewer::UnloadForm("frmelementlist");
    EXPECT_FALSE(list().loaded());
    EXPECT_EQ(list().findTxt, "");
    EXPECT_EQ(list().Caption, "Element List");
    EXPECT_EQ(list().BGck, 2);
    EXPECT_EQ(list().ESelectBtn[0].Caption, "Done");
}

TEST_F(ElementListTest, MeasureKindTellsAreasFromFittedPeaks) {
    open();
    const auto fitted = peak();
    const auto area = [&] {
        com::ComPtr<IPeak> p;
        com::check(dataset()->AddAreaPeak(12, 8, 4, 1, BckLinear, VARIANT_FALSE, p.put()));
        return p;
    }();
    EXPECT_TRUE(viewer::ElementList::ToDataset2(dataset().get()));
    EXPECT_FALSE(viewer::ElementList::ToDataset2(view())) << "no error, only nothing";
    struct Case {
        IPeak* peak;
        ISpectrumDataset* spectrum;
        int16_t kind;
    };
    for (const Case& c : {Case{nullptr, dataset().get(), 1}, Case{area.get(), dataset().get(), 1},
                          Case{fitted.get(), dataset().get(), 2}, Case{fitted.get(), nullptr, 3}})
        EXPECT_EQ(viewer::ElementList::MeasureKind(c.peak, c.spectrum), c.kind);
}

TEST_F(ElementListTest, TheChemicalShiftComparesThePeakWithItsLine) {
    open();
    const auto p = peak();
    com::check(p->put_Be(284.5));
    com::putProperty(view(), "BeShift", com::Variant(0.25));
    struct Case {
        std::optional<std::string> atomId;
        std::string shown;
        bool result;
    };
    const std::string line = "6:283.5";
    for (const Case& c : {Case{"-1:0", "0", true}, Case{std::nullopt, "", false},
                          Case{"6", "", true}, Case{line, "1.25", true}}) {
        setAtomId(p.get(), c.atomId);
        list().setPk(p.get());
        EXPECT_EQ(list().calcOffset(), c.result) << c.shown;
        EXPECT_EQ(list().txtOffset, c.shown);
        EXPECT_TRUE(list().UndoBtnEnabled);
    }
}

TEST_F(ElementListTest, ATypedShiftIsAppliedAndWrittenBackByTheView) {
    open();
    std::vector<ISpectrumDataset*> changed;
    const auto subscription =
        list().spectrumChange.subscribe([&](ISpectrumDataset* s) { changed.push_back(s); });
    list().setBeShiftText("1.");
    EXPECT_EQ(beShift(), 1.0);
    EXPECT_EQ(list().txtBeShift, "1");
    EXPECT_EQ(changed, std::vector<ISpectrumDataset*>{dataset().get()});

    list().setBeShiftText("-");
    EXPECT_EQ(list().txtBeShift, "0");
    EXPECT_EQ(beShift(), 0.0) << "a lone minus applies no shift";

    changed.clear();
    list().setBeShift(2.5);
    EXPECT_EQ(list().txtBeShift, "2.5");
    EXPECT_EQ(beShift(), 0.0) << "code writing the box changes nothing";
    EXPECT_TRUE(changed.empty());
}

TEST_F(ElementListTest, TheArrowMovesTheChemicalShiftIntoTheBeShift) {
    open();
    const auto p = peak();
    com::check(p->put_Be(284.5));
    setAtomId(p.get(), "6:283.75");
    list().setPk(p.get());
    ASSERT_EQ(list().txtOffset, "0.75");
    list().Slammer_Click();
    EXPECT_EQ(beShift(), -0.75);
    EXPECT_EQ(list().txtOffset, "0") << "the peak now sits on its line";

    list().txtOffset.clear();
    list().Slammer_Click();
    EXPECT_EQ(beShift(), -0.75);
}

TEST_F(ElementListTest, NoBackgroundShowsEndMarksAndABackgroundRemovesThem) {
    open();
    list().BGck_Click(0);
    EXPECT_EQ(endMarks(), 0u) << "without a drag link nothing happens";
    EXPECT_FALSE(viewer::viewerState().SharedEndMarks);

    launch();
    list().BGck_Click(0);
    EXPECT_EQ(list().BGck, 0);
    EXPECT_EQ(com::getProperty(m_link.get(), "bgtype").toLong(), 0);
    EXPECT_EQ(endMarks(), 2u);
    list().SetMtype(0);
    EXPECT_EQ(endMarks(), 2u) << "an unchanged choice raises no click";
    list().SetMtype(1);
    EXPECT_EQ(com::getProperty(m_link.get(), "bgtype").toLong(), 1);
    EXPECT_EQ(endMarks(), 0u);
    EXPECT_THROW(list().SetMtype(3), vb::Error);
}

TEST_F(ElementListTest, ThePinSetsTheNibVisibility) {
    open();
    launch();
    for (const bool pinned : {true, false}) {
        list().setAddThird(pinned);
        EXPECT_EQ(com::getProperty(m_link.get(), "NibVisible").toBool(), pinned);
    }
}

TEST_F(ElementListTest, FindMarksTheLinesOfTheElement) {
    open();
    list().findBtn_Click();
    EXPECT_FALSE(viewer::viewerState().GDataMark) << "an empty name finds nothing";
    list().findTxt = "oxygen";
    list().findBtn_Click();
    const Object markers = viewer::viewerState().GDataMark;
    ASSERT_TRUE(markers);
    const Object found = viewctl::member(markers.get(), "MarkCol");
    EXPECT_GT(viewctl::countOf(found.get()), 0);
    EXPECT_EQ(viewctl::member(markers.get(), "spec").get(), spectra().front().get());
}

TEST_F(ElementListTest, ClosingReturnsTheViewToZoomMode) {
    open();
    list().Show();
    m_modes.calls.clear();
    list().CloseBtn_Click();
    EXPECT_FALSE(list().loaded());
    EXPECT_FALSE(list().pk());
    ASSERT_FALSE(m_modes.calls.empty());
    EXPECT_EQ(m_modes.calls.front(), "SetviewMode Z");
}

TEST_F(ElementListTest, AnUnloadByALeavingModeLeavesTheModeAlone) {
    open();
    m_modes.calls.clear();
    list().setEnteringAnotherToolMode(true);
    list().Unload();
    EXPECT_TRUE(m_modes.calls.empty());
    EXPECT_FALSE(list().EnteringAnotherToolMode());

    list().Load();
    list().Unload();
    EXPECT_EQ(m_modes.calls, std::vector<std::string>{"SetviewMode Z"});
}

TEST_F(ElementListTest, TheViewsBeShiftListsTheLinesAroundTheShiftedPeak) {
    open();
    const auto p = peak();
    list().setPk(p.get());
    com::putProperty(view(), "BeShift", com::Variant(0.5));
    EXPECT_EQ(list().txtBeShift, "0.5");
    const auto shown = shownButtons(list());
    ASSERT_FALSE(shown.empty());
    list().ClearIDs();
    list().FillElBtn(beOf(p.get()) + 0.5, com::getProperty(view(), "scofield"));
    EXPECT_EQ(shownButtons(list()), shown);
}

TEST_F(ElementListTest, TheViewResetsTheListWithItsSpectrumAndClear) {
    open();
    launch();
    list().Show();
    list().setPk(peak().get());
    list().setAddThird(true);
    list().findTxt = "C";
    list().findBtn_Click();
    EXPECT_TRUE(com::callMethod(view(), "ResetElementList").toBool());
    EXPECT_FALSE(list().pk());
    EXPECT_FALSE(list().AddThird);
    EXPECT_FALSE(viewer::viewerState().GDataMark);

    list().setPk(peak().get());
    com::putProperty(view(), "CSpectrum", com::Variant(spectra().back().get()));
    EXPECT_EQ(list().spec().get(), spectra().back().query<ISpectrumDataset>().get());
    EXPECT_FALSE(list().pk());
    EXPECT_EQ(list().Caption, "Element List");

    com::callMethod(view(), "Clear");
    EXPECT_FALSE(viewer::IsFormLoaded("frmElementList"));
}

} // namespace
