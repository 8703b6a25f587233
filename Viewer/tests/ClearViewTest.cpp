// The view reset on a document of the reduction server whose model objects carry late-bound
// graph objects, and on a late-bound document that logs the order of its removals.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/com/Activation.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using viewertest::FakeDispatch;
using Log = std::vector<std::string>;

using modeltest::append;
using modeltest::make;

IDispatch* dispatch(const com::ComPtr<FakeDispatch>& fake) {
    return fake.get();
}

class ClearViewTest : public ::testing::Test {
protected:
    ClearViewTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0);
        chart->addMethod("RemoveAllSeries");
        chart->addMethod("AddSeries", [this](const std::vector<com::Variant>& args) {
            added.push_back(args.at(0).toLong());
            return com::Variant();
        });
        chart->addMethod("Series", [this](const std::vector<com::Variant>& args) {
            auto& s = series[args.at(0).toLong()];
            if (!s)
                s = FakeDispatch::create({"Active"});
            return com::Variant(dispatch(s));
        });
        view->addProperty("miGSControl", com::Variant(dispatch(chart)));
    }

    // A graph object with these members, put into the model object's ObjectRef.
    template <typename Model>
    com::ComPtr<FakeDispatch> drawn(Model& model, std::initializer_list<const char*> members) {
        auto graph = FakeDispatch::create(members);
        for (const char* name : members)
            graph->addProperty(name, com::Variant(dispatch(chart)));
        com::check(model.put_ObjectRef(dispatch(graph)));
        return graph;
    }

    com::ComPtr<IAnnotation> annotation() { return make<IAnnotation>("MirlReduce.Annotation"); }

    void expectChartReset() {
        EXPECT_EQ(chart->log(), (Log{"call RemoveAllSeries", "call AddSeries", "call Series",
                                     "call AddSeries", "call Series"}));
        EXPECT_EQ(added, (std::vector<LONG>{6, 6}));
        for (LONG i : {0, 1}) {
            ASSERT_TRUE(series[i]) << i;
            EXPECT_EQ(series[i]->value("Active").vt, VT_BOOL) << i;
            EXPECT_FALSE(series[i]->value("Active").toBool()) << i;
        }
    }

    testsupport::ScopedRegistry m_registry;
    com::ComPtr<FakeDispatch> view = FakeDispatch::create({"cdoc"});
    com::ComPtr<FakeDispatch> chart = FakeDispatch::create();
    std::vector<LONG> added;
    std::map<LONG, com::ComPtr<FakeDispatch>> series;
};

TEST_F(ClearViewTest, UnhooksTheGraphObjectsAndEmptiesTheView) {
    auto doc = make<IEDoc>("MirlReduce.EDoc");
    auto docNote = annotation();
    const auto docText = drawn(*docNote, {"GSControl"});
    append(*doc, &IEDoc::get_Annotations, docNote.get());

    auto s = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
    const auto line = drawn(*s, {"spec", "lseries"});
    auto note = annotation();
    const auto text = drawn(*note, {"spec", "ParentAnnot", "parent"});
    append(*s, &ISpectrumDataset::get_Annotations, note.get());
    auto g = make<ICompositionGroup>("MirlReduce.CompositionGroup");
    const auto background = drawn(*g, {"BackGrnd", "GSControl", "gsc"});
    auto p = make<IPeak>("MirlReduce.Peak");
    const auto peakLine = drawn(*p, {"pk"});
    auto peakNote = annotation();
    const auto peakText = drawn(*peakNote, {"ParentAnnot", "parent", "spec"});
    append(*p, &IPeak::get_Annotations, peakNote.get());
    append(*g, &ICompositionGroup::get_Peaks, p.get());
    append(*s, &ISpectrumDataset::get_CompositionGroups, g.get());
    append(*doc, &IEDoc::get_Datasets, s.get());
    view->addProperty("cdoc", com::Variant(static_cast<IDispatch*>(doc.get())));

    LoadSaveDoc::ClearView(dispatch(view));

    EXPECT_EQ(docText->log(), (Log{"put GSControl"}));
    EXPECT_EQ(text->log(), (Log{"put spec", "put ParentAnnot", "put parent", "put spec"}));
    EXPECT_EQ(line->log(), (Log{"put spec", "put lseries"}));
    EXPECT_EQ(background->log(), (Log{"put BackGrnd", "put GSControl", "put gsc"}));
    EXPECT_EQ(peakLine->log(), (Log{"put pk"}));
    EXPECT_EQ(peakText->log(), (Log{"put ParentAnnot", "put parent", "put spec"}));
    for (const auto& graph : {docText, text, line, background, peakLine, peakText}) {
        for (const char* name :
             {"spec", "lseries", "GSControl", "ParentAnnot", "parent", "pk", "BackGrnd", "gsc"}) {
            if (graph->has(name)) {
                EXPECT_FALSE(graph->object(name)) << name;
            }
        }
    }

    com::ComPtr<IDispatch> ref;
    for (IAnnotation* a : {docNote.get(), note.get(), peakNote.get()}) {
        com::check(a->get_ObjectRef(ref.put()));
        EXPECT_FALSE(ref) << "an annotation's ObjectRef is cleared";
    }
    com::check(s->get_ObjectRef(ref.put()));
    EXPECT_TRUE(ref) << "a spectrum's ObjectRef stays";
    com::check(p->get_ObjectRef(ref.put()));
    EXPECT_TRUE(ref) << "a peak's ObjectRef stays";

    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    LONG count = -1;
    com::check(datasets->get_Count(&count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(view->value("cdoc").vt, VT_DISPATCH);
    EXPECT_FALSE(view->object("cdoc"));
    expectChartReset();
}

TEST_F(ClearViewTest, AViewWithoutADocumentIsLeftAsItWas) {
    LoadSaveDoc::ClearView(dispatch(view));
    EXPECT_EQ(view->log(), (Log{"get cdoc"}));
    EXPECT_TRUE(chart->log().empty());
    LoadSaveDoc::ClearView(nullptr); // no view at all
}

TEST_F(ClearViewTest, AnEmptyDocumentIsDroppedAndTheChartReset) {
    auto doc = make<IEDoc>("MirlReduce.EDoc");
    view->addProperty("cdoc", com::Variant(static_cast<IDispatch*>(doc.get())));
    LoadSaveDoc::ClearView(dispatch(view));
    EXPECT_FALSE(view->object("cdoc"));
    expectChartReset();
}

// A late-bound document whose spectra fail every member the reset reads: each failing step is
// skipped, and the spectra leave from the last index to the first.
TEST_F(ClearViewTest, SpectraLeaveFromTheLastAndFailingStepsAreSkipped) {
    std::vector<com::ComPtr<FakeDispatch>> spectra;
    for (int i = 0; i < 3; ++i) {
        spectra.push_back(FakeDispatch::create());
        for (const char* name : {"Annotations", "ObjectRef", "CompositionGroups"})
            spectra.back()->addFailing(name);
    }
    Log removed;
    auto datasets = FakeDispatch::create();
    datasets->addProperty("Count", com::Variant(LONG(3)));
    datasets->addMethod("Item", [&](const std::vector<com::Variant>& args) {
        return com::Variant(dispatch(spectra.at(args.at(0).toLong() - 1)));
    });
    datasets->addMethod("Remove", [&](const std::vector<com::Variant>& args) {
        for (std::size_t i = 0; i < spectra.size(); ++i)
            if (args.at(0).pdispVal == dispatch(spectra[i]))
                removed.push_back(std::to_string(i + 1));
        return com::Variant();
    });
    auto doc = FakeDispatch::create();
    doc->addFailing("Annotations");
    doc->addProperty("Datasets", com::Variant(dispatch(datasets)));
    view->addProperty("cdoc", com::Variant(dispatch(doc)));

    LoadSaveDoc::ClearView(dispatch(view));

    EXPECT_EQ(removed, (Log{"3", "2", "1"}));
    EXPECT_FALSE(view->object("cdoc"));
    expectChartReset();
}

} // namespace
