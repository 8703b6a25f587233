// The element list's line buttons: what a press gives the selected area or fitted peak, its
// group, its text and the view, in a single spectrum and in a depth profile.
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/tests/ElementListViewFixture.h"
#include "platform/com/Activation.h"
#include "platform/com/SafeArray.h"

#include <cmath>

namespace {

using namespace elementtest;

std::string chemicalId(IPeak& peak) {
    com::Bstr id;
    com::check(peak.get_ChemicalID(&id));
    return id.str();
}
double sensitivity(IPeak& peak) {
    double value = 0;
    com::check(peak.get_SensitivityFactor(&value));
    return value;
}
bool included(IPeak& peak) {
    VARIANT_BOOL value = VARIANT_FALSE;
    com::check(peak.get_IsIncluded(&value));
    return value != VARIANT_FALSE;
}
com::ComPtr<ICompositionGroup> groupOf(IPeak& peak) {
    com::ComPtr<ICompositionGroup> group;
    com::check(peak.get_Parent(group.put()));
    return group;
}

struct Assigned {
    std::string chemicalId;
    std::string atomId;
    double sensitivity;
    double low; // the text's window
    double high;
};

class ElementAssignTest : public ElementListViewTest {
protected:
    ElementAssignTest() {
        loadSample();
        carbon = spectrumNamed("C 1s");
        makeCurrent(*carbon);
    }

    // What the peak and the form's text carry of the line.
    void expectLine(IPeak& peak, const Assigned& line) {
        EXPECT_EQ(chemicalId(peak), line.chemicalId);
        EXPECT_EQ(property(peak, "AtomID").toString(), line.atomId);
        EXPECT_EQ(property(peak, "CrossSec").toDouble(), line.sensitivity);
        EXPECT_EQ(sensitivity(peak), line.sensitivity);
        const Object text = viewctltest::graphOf(form().anot.get());
        EXPECT_EQ(com::getProperty(text.get(), "atomid").toString(), line.atomId);
        EXPECT_EQ(com::getProperty(text.get(), "AtomLowbe").toDouble(), line.low);
        EXPECT_EQ(com::getProperty(text.get(), "AtomHighBe").toDouble(), line.high);
    }

    // 283 to 287 eV of the carbon region.
    com::ComPtr<IPeak> measureCarbonArea() { return measureArea(*carbon, 90, 130); }

    com::ComPtr<ISpectrumDataset> carbon;
};

TEST_F(ElementAssignTest, AnAreaTakesTheLineOnItsPeakGroupAndText) {
    const auto area = measureCarbonArea();
    com::check(area->put_IsIncluded(VARIANT_FALSE));
    select(*carbon, *area, "Area");
    press("C 1s");

    expectLine(*area, {"0", "6:284.5", 1.0, 280.0, 295.0});
    EXPECT_TRUE(included(*area));
    EXPECT_EQ(captionOf(*area), "C 1s");
    EXPECT_EQ(property(*groupOf(*area), "XPSLine").toString(), "C 1s");
    EXPECT_EQ(property(*area, "XPSLine").vt, VT_EMPTY);
    const com::Variant markers = property(*area, "AtomMarkers");
    EXPECT_TRUE(markers.vt == VT_DISPATCH && !markers.pdispVal);
    const Object graph = viewctltest::graphOf(area.get());
    EXPECT_EQ(objectOf(com::getProperty(graph.get(), "spec")).get(),
              static_cast<IDispatch*>(carbon.get()));
    EXPECT_TRUE(property(*carbon, "isDirty").toBool());
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(C 1s,C 1s)"});
    EXPECT_EQ(form().pk().get(), area.get());
}

TEST_F(ElementAssignTest, EachPressReplacesTheLineAndNoCrossSectionGives999) {
    const auto area = measureCarbonArea();
    select(*carbon, *area, "Area");
    const struct Case {
        const char* line;
        Assigned assigned;
    } cases[] = {{"Ru 3d5", {"1", "44:280", 999.0, 279.0, 290.0}},
                 {"Ru 3d5", {"1", "44:280", 999.0, 279.0, 290.0}},
                 {"Ru 3d3", {"2", "44:284.2", 4.4, 280.0, 290.0}},
                 {"C 1s", {"0", "6:284.5", 1.0, 280.0, 295.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        press(c.line);
        expectLine(*area, c.assigned);
        EXPECT_EQ(captionOf(*area), c.line);
        EXPECT_EQ(property(*groupOf(*area), "XPSLine").toString(), c.line);
    }
}

TEST_F(ElementAssignTest, AFittedPeakKeepsItsCaptionAndCarriesTheLineWithItsGroup) {
    const auto group = fittedGroup(*carbon);
    const auto peak = peaksOf(*group).front();
    com::check(carbon->put_SensFactorExp(0.6));
    com::check(carbon->put_IsTemp(VARIANT_TRUE));
    select(*carbon, *peak, "Peak");
    press("Ru 3d3");

    expectLine(*peak, {"2", "44:284.2", 4.4, 280.0, 290.0});
    EXPECT_EQ(captionOf(*peak), "C-C");
    EXPECT_EQ(property(*peak, "XPSLine").toString(), "Ru 3d3");
    EXPECT_EQ(property(*group, "XPSLine").toString(), "Ru 3d3");
    double exponent = 0;
    com::check(peak->get_SensFactorExp(&exponent));
    EXPECT_EQ(exponent, 0.6);
    VARIANT_BOOL temporary = VARIANT_TRUE;
    com::check(carbon->get_IsTemp(&temporary));
    EXPECT_EQ(temporary, VARIANT_FALSE);
    EXPECT_EQ(form().pk().get(), peak.get());
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(C 1s,C 1s)"});
}

TEST_F(ElementAssignTest, TheAtomsLinesInRangeAreMarkedOnlyWhileMarkersAreOn) {
    const auto area = measureCarbonArea();
    select(*carbon, *area, "Area");
    auto& state = viewer::viewerState();
    const auto earlier = viewer::NewGraphObject("DataMark");
    state.GDataMark = earlier;
    state.GShowMarkers = false;
    press("Ru 3d3");
    EXPECT_EQ(state.GDataMark.get(), earlier.get());

    state.GShowMarkers = true;
    press("Ru 3d3");
    const Object markers = state.GDataMark;
    ASSERT_TRUE(markers);
    EXPECT_NE(markers.get(), earlier.get());
    std::vector<std::string> marked;
    for (const Object& m : viewctltest::itemsOf(markers.get(), "MarkCol"))
        marked.push_back(com::getProperty(m.get(), "Chemid").toString() + " " +
                         com::getProperty(m.get(), "idx").toString());
    EXPECT_EQ(marked, (std::vector<std::string>{"Ru 3d5 1", "Ru 3d3 2"}));
    EXPECT_EQ(objectOf(com::getProperty(markers.get(), "spec")).get(),
              static_cast<IDispatch*>(carbon.get()));
}

TEST_F(ElementAssignTest, WithoutASelectedPeakAPressChangesNothing) {
    const auto area = measureCarbonArea();
    select(*carbon, *area, "Area");
    const com::Variant dirty = property(*carbon, "isDirty");
    form().setPk(nullptr);
    m_events.clear();
    press("C 1s");

    EXPECT_EQ(chemicalId(*area), "");
    EXPECT_EQ(property(*area, "AtomID").toString(), "-1:0");
    EXPECT_EQ(captionOf(*area), "");
    EXPECT_EQ(property(*carbon, "isDirty").vt, dirty.vt);
    EXPECT_TRUE(m_events.empty());
    EXPECT_FALSE(viewer::viewerState().GDataMark);
}

// Four cycles of one region (one named in other letter case) in group 7, beside the region in
// another group and another region of the group.
class DepthProfileAssignTest : public ElementListViewTest {
protected:
    struct Row {
        const char* name;
        LONG group;
    };

    DepthProfileAssignTest() {
        const Row rows[] = {{"C 1s", 7}, {"C 1s", 7}, {"c 1S", 7},
                            {"C 1s", 7}, {"C 1s", 8}, {"O 1s", 7}};
        com::ComPtr<IDatasetCollection> datasets;
        com::check(m_view->document()->get_Datasets(datasets.put()));
        LONG cycle = 0;
        for (const Row& row : rows) {
            const auto s = cycleOf(row, ++cycle);
            com::check(datasets->Add(s.get()));
            cycles.push_back(s);
        }
        for (const auto& s : cycles) {
            areas.push_back(measureArea(*s, 20, 80));
            com::check(areas.back()->put_IsIncluded(VARIANT_FALSE));
        }
        makeCurrent(*cycles[1]);
    }

    // A peak at 284.8 eV on 280 to 290 eV, channel 0 at the highest energy.
    static com::ComPtr<ISpectrumDataset> cycleOf(const Row& row, LONG cycle) {
        constexpr LONG points = 101;
        com::SafeArray counts(VT_I4, 0, points);
        {
            com::SafeArrayData<LONG> data(counts.get());
            for (LONG i = 0; i < points; ++i) {
                const double be = 280.0 + double(points - 1 - i) * 0.1;
                data[std::size_t(i)] =
                    100 + LONG(std::lround(5000 * std::exp(-std::pow(be - 284.8, 2))));
            }
        }
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        SAFEARRAY* array = counts.get();
        com::ComPtr<ISpectrumDataset> s;
        com::check(engine->CreateSpectrumDataset(280.0, 0.1, points, 1, 10, 1,
                                                 com::Bstr("profile").get(), &array, s.put()));
        com::check(s->put_Name(com::Bstr(row.name).get()));
        com::check(s->put_GroupID(row.group));
        com::check(s->put_Cycle(cycle));
        com::check(s->put_Method(com::Bstr("Depth Profile").get()));
        com::check(s->put_Visible(VARIANT_TRUE));
        return s;
    }

    std::vector<com::ComPtr<ISpectrumDataset>> cycles;
    std::vector<com::ComPtr<IPeak>> areas;
};

TEST_F(DepthProfileAssignTest, AnAreaGivesTheLineToTheRegionInEveryCycle) {
    select(*cycles[1], *areas[1], "Area");
    press("C 1s");

    const bool assigned[] = {true, true, true, true, false, false};
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        SCOPED_TRACE(i);
        IPeak& area = *areas[i];
        EXPECT_EQ(chemicalId(area), assigned[i] ? "0" : "");
        EXPECT_EQ(property(area, "AtomID").toString(), assigned[i] ? "6:284.5" : "-1:0");
        EXPECT_EQ(property(area, "CrossSec").vt, assigned[i] ? VT_R8 : VT_EMPTY);
        EXPECT_EQ(property(*groupOf(area), "XPSLine").toString(), assigned[i] ? "C 1s" : "");
        EXPECT_FALSE(included(area));
        EXPECT_EQ(captionOf(area), i == 1 ? "C 1s" : "");
    }
    EXPECT_TRUE(property(*cycles[1], "isDirty").toBool());
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(C 1s,C 1s)"});
}

} // namespace
