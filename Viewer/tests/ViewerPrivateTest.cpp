// The graph object helpers and the filling of element line marker sets.
#include "Viewer/modes/ViewerPrivate.h"

#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/tests/GraphObjectFixture.h"
#include "platform/com/SafeArray.h"

#include <array>
#include <string>
#include <vector>

namespace {

struct PrivateLine {
    const char* name;
    SHORT atom;
    double be;
    double sens;
    const char* symbol;
    const char* element;
};

// The element table as the view holds it: (column, row), nine columns.
com::Variant elementTable(const std::vector<PrivateLine>& privateLines) {
    const SAFEARRAYBOUND bounds[2] = {{9, 0}, {static_cast<ULONG>(privateLines.size()), 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    com::Variant result = com::Variant::fromArray(table);
    for (LONG r = 0; r < static_cast<LONG>(privateLines.size()); ++r) {
        const PrivateLine& l = privateLines[static_cast<std::size_t>(r)];
        const std::array<com::Variant, 9> row{
            com::Variant(l.name),   com::Variant(l.atom),    com::Variant(l.be),
            com::Variant(l.sens),   com::Variant(l.be - 1),  com::Variant(l.be + 1),
            com::Variant(l.symbol), com::Variant(l.element), com::Variant(VARIANT_TRUE)};
        for (LONG c = 0; c < 9; ++c) {
            const LONG at[2] = {c, r};
            com::check(SafeArrayPutElement(table, at, &row[static_cast<std::size_t>(c)]));
        }
    }
    return result;
}

// Rows 1 and 2 lie on the ends of the spectrum's range 10 ... 12 eV, row 3 outside it.
const std::vector<PrivateLine> privateLines = {{"O 1s", 8, 11.0, 2.9, "O", "Oxygen"},
                                               {"Au 4f7", 79, 10.0, 17.5, "Au", "Gold"},
                                               {"Au 4f5", 79, 12.0, 0.3, "Au", "Gold"},
                                               {"Au 4d5", 79, 13.0, 5.0, "Au", "Gold"}};

struct Mark {
    double be;
    double sens;
    std::string chemid;
    LONG atom;
    LONG idx;
    bool operator==(const Mark&) const = default;
};

class ViewerPrivateTest : public graphtest::GraphObjectTest {
protected:
    ViewerPrivateTest() {
        spectrumGraph = bind(*d);
        call(spectrumGraph.get(), "DataUpdate");
    }

    static void setAtomId(IPeak& p, const char* value) {
        com::ComPtr<IPropertyList> properties;
        com::check(p.get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("AtomID").get(), com::Variant(value)));
    }
    std::vector<Mark> marks() const {
        const com::Variant col = get(markers.get(), "MarkCol");
        std::vector<Mark> result;
        const LONG count = get(col.pdispVal, "Count").toLong();
        for (LONG i = 1; i <= count; ++i) {
            const com::Variant m = call(col.pdispVal, "Item", {com::Variant(i)});
            result.push_back({get(m.pdispVal, "Be").toDouble(), get(m.pdispVal, "sens").toDouble(),
                              get(m.pdispVal, "Chemid").toString(),
                              get(m.pdispVal, "Atom").toLong(), get(m.pdispVal, "idx").toLong()});
        }
        return result;
    }

    com::ComPtr<ISpectrumDataset> d = dataset({5, 6, 7}); // 12, 11, 10 eV
    com::ComPtr<IDispatch> spectrumGraph;
    com::ComPtr<IDispatch> markers = viewer::NewGraphObject("DataMark");
    com::Variant table = elementTable(privateLines);
};

TEST_F(ViewerPrivateTest, AtomMarkersTakeTheAssignedElementsLinesInRange) {
    auto g = group(*d, 0, 2, {1, 1, 1});
    auto p = peak(*g, false, {1, 2, 3});
    setAtomId(*p, "79:10");
    ViewerPrivate::AddAtomMarkers(d.get(), p.get(), table, markers.get(), 11.0);
    EXPECT_EQ(marks(),
              (std::vector<Mark>{{10.0, 17.5, "Au 4f7", 79, 1}, {12.0, 1.0, "Au 4f5", 79, 2}}));
}

TEST_F(ViewerPrivateTest, APeakWithoutAnAssignedLineGetsNoMarkers) {
    for (const char* atomId : {"79", "-1:0", " -1.2:0", ""}) {
        auto g = group(*d, 0, 2, {1, 1, 1});
        auto p = peak(*g, false, {1, 2, 3});
        if (*atomId)
            setAtomId(*p, atomId);
        ViewerPrivate::AddAtomMarkers(d.get(), p.get(), table, markers.get(), 11.0);
        EXPECT_TRUE(marks().empty()) << atomId;
    }
}

TEST_F(ViewerPrivateTest, LineMarkersTakeEveryLineOfTheNamedElement) {
    for (const char* name : {"Au", "au", "GOLD", "gold"}) {
        markers = viewer::NewGraphObject("DataMark");
        ViewerPrivate::AddLineMarkers(table, markers.get(), name);
        EXPECT_EQ(marks(), (std::vector<Mark>{{10.0, 17.5, "Au 4f7", 79, 0},
                                              {12.0, 1.0, "Au 4f5", 79, 0},
                                              {13.0, 5.0, "Au 4d5", 79, 0}}))
            << name;
    }
    markers = viewer::NewGraphObject("DataMark");
    ViewerPrivate::AddLineMarkers(table, markers.get(), "Go");
    EXPECT_TRUE(marks().empty());
}

TEST_F(ViewerPrivateTest, AnAnnotationIsLinkedToItsTextInTheDefaultStyle) {
    auto g = group(*d, 0, 2, {1, 1, 1});
    auto p = peak(*g, false, {1, 2, 3});
    setAtomId(*p, "79:84");
    const auto a = ViewerPrivate::CreateAnnotation(d.get(), p.get(), 2, chartDispatch(), 11.5, 12.5,
                                                   3.0, 13.5, view.get(), "Au");
    const auto text = graphOf(*a);
    ASSERT_TRUE(text);
    EXPECT_EQ(get(text.get(), "ParentAnnot").pdispVal, static_cast<IDispatch*>(a.get()));
    EXPECT_EQ(get(text.get(), "GSControl").pdispVal, chartDispatch());
    EXPECT_EQ(get(text.get(), "spec").pdispVal, static_cast<IDispatch*>(d.get()));
    EXPECT_EQ(get(text.get(), "parenttype").toLong(), 2);
    EXPECT_EQ(get(text.get(), "atomid").toString(), "79:84");
    EXPECT_DOUBLE_EQ(get(a.get(), "BeCoord").toDouble(), 11.5);
    EXPECT_EQ(get(a.get(), "YCoord").toLong(), 12);
    EXPECT_DOUBLE_EQ(get(a.get(), "XOffset").toDouble(), 3.0);
    EXPECT_EQ(get(a.get(), "YOffset").toLong(), 14);
    EXPECT_EQ(get(a.get(), "Caption").toString(), "Au");
    EXPECT_EQ(get(a.get(), "FontName").toString(), "Arial");
    EXPECT_EQ(get(a.get(), "FontSize").toLong(), 8);
    EXPECT_EQ(get(a.get(), "Alignment").toLong(), 2);
    EXPECT_EQ(get(a.get(), "Color").toLong(), 0);
    EXPECT_TRUE(get(a.get(), "Visible").toBool());
}

TEST_F(ViewerPrivateTest, OnlyAPeakParentGivesTheTextItsAtomId) {
    auto g = group(*d, 0, 2, {1, 1, 1});
    auto assigned = peak(*g, false, {1, 2, 3});
    setAtomId(*assigned, "79:84");
    auto unassigned = peak(*g, false, {1, 2, 3});
    struct Case {
        IDispatch* parent;
        SHORT parenttype;
    };
    for (const Case& c :
         {Case{assigned.get(), 1}, Case{assigned.get(), 0}, Case{unassigned.get(), 2}}) {
        const auto a = ViewerPrivate::CreateAnnotation(
            nullptr, c.parent, c.parenttype, chartDispatch(), 11.0, 0.0, 0.0, 0.0, view.get());
        const auto text = graphOf(*a);
        ASSERT_TRUE(text);
        EXPECT_EQ(get(text.get(), "atomid").toString(), "") << c.parenttype;
        EXPECT_TRUE(isNothing(get(text.get(), "spec")));
        EXPECT_EQ(get(a.get(), "Caption").toString(), "");
    }
}

class RemoveCompGroupTest : public ViewerPrivateTest {
protected:
    RemoveCompGroupTest() {
        g = group(*d, 0, 2, {1, 1, 1}, {2, 2, 2});
        p = peak(*g, true, {1, 2, 3});
        addBG(*g);
        addPK(*p);
        const auto a = ViewerPrivate::CreateAnnotation(d.get(), p.get(), 2, chartDispatch(), 11.0,
                                                       0.0, 0.0, 0.0, view.get());
        modeltest::append(*p, &IPeak::get_Annotations, a.get());
        text = graphOf(*a);
    }
    void draw() {
        viewer::CallWithObjects(graphOf(*p).get(), "DataUpdate", {g.get(), p.get()});
        viewer::CallWithObjects(graphOf(*g).get(), "DataUpdate", {g.get()});
    }
    static LONG annotations(IPeak& peak) {
        com::ComPtr<IAnnotationCollection> list;
        com::check(peak.get_Annotations(list.put()));
        LONG n = -1;
        com::check(list->get_Count(&n));
        return n;
    }
    static LONG peaks(ICompositionGroup& group) {
        com::ComPtr<IPeakList> list;
        com::check(group.get_Peaks(list.put()));
        LONG n = -1;
        com::check(list->get_Count(&n));
        return n;
    }
    LONG groups() const {
        com::ComPtr<ICompositionGroupCollection> list;
        com::check(d->get_CompositionGroups(list.put()));
        LONG n = -1;
        com::check(list->get_Count(&n));
        return n;
    }
    void expectOffTheChart() const {
        EXPECT_EQ(seriesNames(), (std::vector<std::string>{"0"})); // the spectrum's own
        EXPECT_FALSE(graphOf(*g));
        EXPECT_FALSE(graphOf(*p));
        EXPECT_EQ(annotations(*p), 0);
        EXPECT_TRUE(isNothing(get(text.get(), "GSControl")));
    }

    com::ComPtr<ICompositionGroup> g;
    com::ComPtr<IPeak> p;
    com::ComPtr<IDispatch> text;
};

TEST_F(RemoveCompGroupTest, KeepLeavesTheGroupAndPeaksWithoutChartObjects) {
    draw();
    ASSERT_EQ(seriesNames().size(), 4u);
    ViewerPrivate::RemoveCompGroup(g.get(), true);
    expectOffTheChart();
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(peaks(*g), 1);
}

TEST_F(RemoveCompGroupTest, WithoutKeepTheGroupAndItsPeaksGo) {
    draw();
    ViewerPrivate::RemoveCompGroup(g.get(), false);
    expectOffTheChart();
    EXPECT_EQ(groups(), 0);
    EXPECT_EQ(peaks(*g), 0);
}

TEST_F(RemoveCompGroupTest, ObjectsNotOnTheChartGoWithoutASeriesRemoved) {
    ViewerPrivate::RemoveCompGroup(g.get(), true); // nothing drawn: every grapharray is 0
    expectOffTheChart();
    EXPECT_EQ(model->SeriesList.size(), 3u); // the two reserved series and the spectrum's
}

} // namespace
