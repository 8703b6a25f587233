// The purge routines on documents of the reduction server whose model objects carry late-bound
// graph objects, drawn as named series on a chart control. A graph object reports the position
// of its series by name (grapharray), 0 once its chart is cleared, as the real ones do.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using viewertest::FakeDispatch;
using Log = std::vector<std::string>;
using Names = std::vector<std::string>;

using modeltest::append;
using modeltest::make;

IDispatch* purgeDispatch(const com::ComPtr<FakeDispatch>& fake) {
    return fake.get();
}

template <typename List> LONG listCount(List* list) {
    LONG count = -1;
    com::check(list->get_Count(&count));
    return count;
}

template <typename Model> com::ComPtr<IDispatch> graphOf(Model& model) {
    com::ComPtr<IDispatch> graph;
    com::check(model.get_ObjectRef(graph.put()));
    return graph;
}

template <typename Model> LONG annotationCount(Model& model) {
    com::ComPtr<IAnnotationCollection> list;
    com::check(model.get_Annotations(list.put()));
    return listCount(list.get());
}

// One composition group with its peaks and their annotations.
struct Group {
    com::ComPtr<ICompositionGroup> group;
    com::ComPtr<FakeDispatch> background;
    std::vector<com::ComPtr<IPeak>> peaks;
    std::vector<com::ComPtr<FakeDispatch>> peakLines;
    std::vector<com::ComPtr<IAnnotation>> notes;
    std::vector<com::ComPtr<FakeDispatch>> texts;
};

// A private registry with the reduction server registered, made before the fixture's members.
struct PurgeReductionServer {
    PurgeReductionServer() { EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0); }
    testsupport::ScopedRegistry registry;
};

class PurgeTest : private PurgeReductionServer, public ::testing::Test {
protected:
    PurgeTest() {
        addSeries("");
        addSeries(""); // the two reserved series
        view->addProperty("miGSControl", com::Variant(static_cast<IDispatch*>(control.get())));
        append(*doc, &IEDoc::get_Datasets, other.get());
        addSeries("S1"); // the other spectrum
        append(*doc, &IEDoc::get_Datasets, spectrum.get());
    }

    void addSeries(const std::string& name) { model().AddSeries(chart::scFastLine).Name = name; }
    chart::Chart& model() { return *chart::chartOf(control.get()); }
    Names seriesNames() {
        Names names;
        for (const chart::Series& s : model().SeriesList)
            names.push_back(s.Name);
        return names;
    }

    // A graph object with these members, each holding the chart, put into the model object's
    // ObjectRef; its grapharray finds the named series while it holds the chart.
    template <typename Model>
    com::ComPtr<FakeDispatch> drawn(Model& model, std::initializer_list<const char*> members,
                                    std::optional<std::string> series = std::nullopt) {
        auto graph = FakeDispatch::create();
        for (const char* name : members)
            graph->addProperty(name, com::Variant(static_cast<IDispatch*>(control.get())));
        if (series)
            addSeries(*series);
        FakeDispatch* self = graph.get();
        graph->addMethod("grapharray", [this, self, series](const std::vector<com::Variant>&) {
            if (!series || !self->object("GSControl"))
                return com::Variant(SHORT(0));
            return com::Variant(viewer::SeriesPosition(this->model(), *series));
        });
        com::check(model.put_ObjectRef(purgeDispatch(graph)));
        return graph;
    }

    // A group of two peaks, each with an annotation; drawn: the background and the peaks have
    // series named from the prefix, and every model object a graph object.
    Group addGroup(const std::string& prefix, bool drawnSeries, bool graphs = true) {
        Group g;
        g.group = make<ICompositionGroup>("MirlReduce.CompositionGroup");
        const auto name = [&](const char* suffix) {
            return drawnSeries ? std::optional<std::string>(prefix + suffix) : std::nullopt;
        };
        if (graphs)
            g.background = drawn(*g.group, {"gsc", "GSControl", "BackGrnd"}, name("bg"));
        for (const char* suffix : {"p1", "p2"}) {
            auto peak = make<IPeak>("MirlReduce.Peak");
            auto note = make<IAnnotation>("MirlReduce.Annotation");
            if (graphs) {
                g.peakLines.push_back(drawn(*peak, {"GSControl", "cdoc", "pk"}, name(suffix)));
                g.texts.push_back(drawn(*note, {"GSControl", "parent"}));
            }
            append(*peak, &IPeak::get_Annotations, note.get());
            append(*g.group, &ICompositionGroup::get_Peaks, peak.get());
            g.peaks.push_back(peak);
            g.notes.push_back(note);
        }
        append(*spectrum, &ISpectrumDataset::get_CompositionGroups, g.group.get());
        return g;
    }

    // The spectrum drawn with an annotation and two drawn groups.
    void drawSpectrum() {
        line = drawn(*spectrum, {"Visible", "cdoc", "GSControl", "lseries"}, "S2");
        auto note = make<IAnnotation>("MirlReduce.Annotation");
        text = drawn(*note, {"parent", "GSControl"});
        append(*spectrum, &ISpectrumDataset::get_Annotations, note.get());
        groups.push_back(addGroup("G1", true));
        groups.push_back(addGroup("G2", true));
    }

    LONG groupCount() {
        com::ComPtr<ICompositionGroupCollection> list;
        com::check(spectrum->get_CompositionGroups(list.put()));
        return listCount(list.get());
    }
    LONG peakCount(ICompositionGroup* group) {
        com::ComPtr<IPeakList> peaks;
        com::check(group->get_Peaks(peaks.put()));
        return listCount(peaks.get());
    }
    bool inDocument() {
        com::ComPtr<IEDoc> parent;
        com::check(spectrum->get_Parent(parent.put()));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        EXPECT_EQ(listCount(datasets.get()), parent ? 2 : 1);
        return parent != nullptr;
    }
    Names boxes() const {
        Names texts;
        for (const auto& q : m_boxes->questions()) {
            EXPECT_EQ(q.buttons, ui::Buttons::Ok);
            EXPECT_EQ(q.caption, "");
            texts.push_back(q.text);
        }
        return texts;
    }
    static std::string failure(const std::string& text) {
        return "An error has occured.  The error was '" + text + "'";
    }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_boxes};
    com::ComPtr<ITChart> control = chart::createChartControl(std::make_shared<chart::Chart>());
    com::ComPtr<FakeDispatch> view = FakeDispatch::create();
    com::ComPtr<IEDoc> doc = make<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<ISpectrumDataset> other = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
    com::ComPtr<ISpectrumDataset> spectrum = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
    com::ComPtr<FakeDispatch> line;
    com::ComPtr<FakeDispatch> text;
    std::vector<Group> groups;
};

TEST_F(PurgeTest, DrawnSpectrumLeavesTheChartAndItsDocument) {
    drawSpectrum();
    ASSERT_EQ(seriesNames(),
              (Names{"", "", "S1", "S2", "G1bg", "G1p1", "G1p2", "G2bg", "G2p1", "G2p2"}));

    Defaults::PurgeSpectrum(spectrum.get(), purgeDispatch(view));

    EXPECT_EQ(seriesNames(), (Names{"", "", "S1"}));
    EXPECT_FALSE(inDocument());
    EXPECT_EQ(groupCount(), 2) << "the groups stay, emptied of their peaks";
    EXPECT_EQ(annotationCount(*spectrum), 0);
    EXPECT_FALSE(graphOf(*spectrum));
    for (const Group& g : groups) {
        EXPECT_EQ(peakCount(g.group.get()), 0);
        EXPECT_TRUE(graphOf(*g.group)) << "a group's ObjectRef is left set";
        for (const auto& peak : g.peaks) {
            EXPECT_EQ(annotationCount(*peak), 0);
            EXPECT_FALSE(graphOf(*peak));
        }
        for (const auto& note : g.notes)
            EXPECT_FALSE(graphOf(*note));
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PurgeTest, GraphObjectsAreHiddenThenUnhookedInOrder) {
    drawSpectrum();
    Defaults::PurgeSpectrum(spectrum.get(), purgeDispatch(view));

    EXPECT_EQ(line->log(),
              (Log{"put Visible", "get lseries", "call grapharray", "put cdoc", "put GSControl"}));
    EXPECT_EQ(line->value("Visible").vt, VT_BOOL);
    EXPECT_FALSE(line->value("Visible").toBool());
    EXPECT_EQ(text->log(), (Log{"put parent", "put GSControl"}));
    const Log unhookBackground{"call grapharray", "put gsc", "put GSControl", "put BackGrnd"};
    for (const Group& g : groups) {
        // The background is unhooked after each peak, the last peak first.
        Log twice = unhookBackground;
        twice.insert(twice.end(), unhookBackground.begin(), unhookBackground.end());
        EXPECT_EQ(g.background->log(), twice);
        for (const auto& peakLine : g.peakLines)
            EXPECT_EQ(peakLine->log(),
                      (Log{"call grapharray", "put GSControl", "put cdoc", "put pk"}));
        for (const auto& peakText : g.texts)
            EXPECT_EQ(peakText->log(), (Log{"put GSControl", "put parent"}));
    }
    for (const auto& graph : {line, text, groups[0].background, groups[0].peakLines[0]}) {
        for (const char* name : {"cdoc", "GSControl", "parent", "pk", "gsc", "BackGrnd"})
            if (graph->has(name)) {
                EXPECT_EQ(graph->value(name).vt, VT_DISPATCH) << name;
                EXPECT_FALSE(graph->object(name)) << name;
            }
    }
}

TEST_F(PurgeTest, NeverDrawnSpectrumLeavesItsDocumentWithoutTouchingTheChart) {
    auto note = make<IAnnotation>("MirlReduce.Annotation");
    append(*spectrum, &ISpectrumDataset::get_Annotations, note.get());
    const Group g = addGroup("G1", false, false);

    Defaults::PurgeSpectrum(spectrum.get(), purgeDispatch(view));

    EXPECT_TRUE(view->log().empty()) << "the view's chart is not read";
    EXPECT_EQ(seriesNames(), (Names{"", "", "S1"}));
    EXPECT_FALSE(inDocument());
    EXPECT_EQ(annotationCount(*spectrum), 0);
    EXPECT_EQ(peakCount(g.group.get()), 0);
    for (const auto& peak : g.peaks)
        EXPECT_EQ(annotationCount(*peak), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PurgeTest, BackgroundsWithoutSeriesRemoveNoSeries) {
    const Group g = addGroup("G1", false);

    Defaults::PurgeSpectrum(spectrum.get(), purgeDispatch(view));

    EXPECT_EQ(seriesNames(), (Names{"", "", "S1"}));
    EXPECT_EQ(g.background->log(),
              (Log{"call grapharray", "put gsc", "put GSControl", "put BackGrnd", "call grapharray",
                   "put gsc", "put GSControl", "put BackGrnd"}));
    EXPECT_FALSE(inDocument());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PurgeTest, LockedSpectrumIsHiddenThenShowsTheMessageOnce) {
    drawSpectrum();
    com::check(spectrum->put_Locked(VARIANT_TRUE));

    Defaults::PurgeSpectrum(spectrum.get(), purgeDispatch(view));

    EXPECT_EQ(boxes(), (Names{failure("SpectrumDataset is locked. Write access denied.")}));
    EXPECT_FALSE(line->value("Visible").toBool());
    EXPECT_TRUE(graphOf(*spectrum));
    EXPECT_TRUE(text->log().empty());
    EXPECT_EQ(annotationCount(*spectrum), 1);
    for (const Group& g : groups) {
        EXPECT_EQ(peakCount(g.group.get()), 2);
        EXPECT_TRUE(g.background->log().empty());
    }
    EXPECT_TRUE(inDocument());
}

TEST_F(PurgeTest, NoSpectrumShowsTheMessage) {
    Defaults::PurgeSpectrum(nullptr, purgeDispatch(view));
    EXPECT_EQ(boxes(), (Names{failure("Object variable or With block variable not set")}));
    EXPECT_TRUE(view->log().empty());
}

TEST_F(PurgeTest, SpectrumOfNoDocumentIsPurgedThenShowsTheMessage) {
    drawSpectrum();
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    com::check(datasets->Remove(spectrum.get()));

    Defaults::PurgeSpectrum(spectrum.get(), purgeDispatch(view));

    EXPECT_EQ(seriesNames(), (Names{"", "", "S1"}));
    EXPECT_EQ(annotationCount(*spectrum), 0);
    EXPECT_EQ(boxes(), (Names{failure("Object variable or With block variable not set")}));
}

TEST_F(PurgeTest, CompositionGroupsLeaveTheSpectrumWithItsSeries) {
    drawSpectrum();

    Defaults::PurgeCompositionGroups(control.get(), spectrum.get());

    EXPECT_EQ(seriesNames(), (Names{"", "", "S1", "S2"}));
    EXPECT_EQ(groupCount(), 0);
    EXPECT_TRUE(inDocument());
    EXPECT_TRUE(graphOf(*spectrum));
    EXPECT_TRUE(line->log().empty());
    EXPECT_EQ(annotationCount(*spectrum), 1);
    for (const Group& g : groups)
        for (const auto& peak : g.peaks) {
            EXPECT_EQ(annotationCount(*peak), 0);
            EXPECT_FALSE(graphOf(*peak));
        }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PurgeTest, CompositionGroupsOfASpectrumWithoutGroupsOrOfNoneDoNothing) {
    Defaults::PurgeCompositionGroups(control.get(), spectrum.get());
    Defaults::PurgeCompositionGroups(control.get(), nullptr);
    EXPECT_EQ(seriesNames(), (Names{"", "", "S1"}));
    EXPECT_TRUE(inDocument());
    EXPECT_TRUE(boxes().empty());
}

} // namespace
