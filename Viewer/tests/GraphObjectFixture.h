// What the tests of the graph objects Spectrum, BackGround and peakobj share: the reduction
// server registered in a private registry, a chart control with the view's two reserved series,
// a stand-in of the view control, and datasets, groups and peaks of the real server.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/BackGround.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace graphtest {

using Point = std::pair<double, double>;
using Points = std::vector<Point>;

class GraphObjectTest : public ::testing::Test {
protected:
    GraphObjectTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0);
        viewer::ResetViewerState();
        for (int i = 0; i < 2; ++i)
            model->AddSeries(chart::scFastLine).Active = false;
        standInForTheView();
    }
    ~GraphObjectTest() override { viewer::ResetViewerState(); }

    IDispatch* chartDispatch() const { return control.get(); }

    // The view control as the graph objects call it: Scounter gives "0", "1", ...; GDynaPref
    // holds what was put; AddPKExt binds the peak's graph object to this view and its chart; the
    // title members log their arguments into calls and answer through the by-reference text.
    void standInForTheView() {
        view->addMethod("Scounter", [this](const std::vector<com::Variant>&) {
            return com::Variant(std::to_string(counter++));
        });
        view->addProperty("GDynaPref");
        view->addMethod("AddPKExt", [this](const std::vector<com::Variant>& args) {
            com::Variant object; // by reference, as the graph objects pass it
            com::check(VariantCopyInd(object.out(), &args.at(0)));
            const auto peak = com::ComPtr<IDispatch>(object.pdispVal).query<IPeak>();
            viewer::AddPKExt(view.get(), chartDispatch(), peak.get());
            return com::Variant();
        });
        view->addMethod("SetChartFooter", titled("SetChartFooter", footerAnswer));
        view->addMethod("SetChartTitle", titled("SetChartTitle", titleAnswer));
    }
    viewertest::FakeDispatch::Method titled(std::string member, const std::string& reply) {
        return [this, member, &reply](std::vector<com::Variant>& args) {
            std::string entry = member + "(" + args.at(0).toString();
            for (std::size_t i = 1; i < args.size(); ++i)
                entry += "," + std::to_string(args[i].toLong());
            calls.push_back(entry + ")");
            args[0] = com::Variant(reply);
            return com::Variant();
        };
    }

    // A visible dataset with these counts on LowBe, DBe.
    static com::ComPtr<ISpectrumDataset> dataset(const std::vector<LONG>& counts,
                                                 double lowBe = 10.0, double step = 1.0,
                                                 bool scanned = true) {
        auto d = modeltest::make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(d->put_Data(storetest::longArray(counts)));
        com::check(d->put_LowBe(lowBe));
        com::check(d->put_DBe(step));
        com::check(d->put_IsScanned(toVariantBool(scanned)));
        com::check(d->put_Visible(VARIANT_TRUE));
        return d;
    }

    // A group of the dataset over channels high ... low with that background, and a composite
    // (with WasFitted) when given.
    static com::ComPtr<ICompositionGroup> group(ISpectrumDataset& d, LONG high, LONG low,
                                                const std::vector<LONG>& background,
                                                const std::vector<LONG>& composite = {}) {
        auto g = modeltest::make<ICompositionGroup>("MirlReduce.CompositionGroup");
        com::check(g->put_HighBEIndex(high));
        com::check(g->put_MidBEIndex(high));
        com::check(g->put_LowBEIndex(low));
        modeltest::append(d, &ISpectrumDataset::get_CompositionGroups, g.get());
        com::check(g->put_BackgroundYValues(storetest::longArray(background)));
        if (!composite.empty()) {
            com::check(g->put_WasFitted(VARIANT_TRUE));
            com::check(g->put_CompositeArray(storetest::longArray(composite)));
        }
        return g;
    }

    static com::ComPtr<IPeak> peak(ICompositionGroup& g, bool fitted,
                                   const std::vector<LONG>& envelope) {
        auto p = modeltest::make<IPeak>("MirlReduce.Peak");
        com::check(p->put_IsFitted(toVariantBool(fitted)));
        com::check(p->put_EnvelopeArray(storetest::longArray(envelope)));
        com::ComPtr<IPeakList> peaks;
        com::check(g.get_Peaks(peaks.put()));
        com::check(peaks->Add(p.get()));
        return p;
    }

    // A Spectrum bound to the dataset as the view's hook-up binds it.
    com::ComPtr<IDispatch> bind(ISpectrumDataset& d) {
        auto graph = viewer::NewGraphObject("Spectrum");
        com::putProperty(graph.get(), "GSControl", com::Variant(chartDispatch()));
        com::putProperty(graph.get(), "cdoc", com::Variant(static_cast<IDispatch*>(view.get())));
        com::putProperty(graph.get(), "spec", com::Variant(static_cast<IDispatch*>(&d)));
        com::check(d.put_ObjectRef(graph.get()));
        return graph;
    }

    void addBG(ICompositionGroup& g) { viewer::AddBGExt(view.get(), chartDispatch(), &g); }
    void addPK(IPeak& p) { viewer::AddPKExt(view.get(), chartDispatch(), &p); }

    template <typename Model> static com::ComPtr<IDispatch> graphOf(Model& m) {
        com::ComPtr<IDispatch> graph;
        com::check(m.get_ObjectRef(graph.put()));
        return graph;
    }

    static com::Variant call(IDispatch* object, const char* member,
                             std::vector<com::Variant> args = {}) {
        return com::callMethod(object, member, args);
    }
    static com::Variant get(IDispatch* object, const char* member) {
        return com::getProperty(object, member);
    }
    static void put(IDispatch* object, const char* member, const com::Variant& value) {
        com::putProperty(object, member, value);
    }
    static bool isNothing(const com::Variant& v) { return v.vt == VT_DISPATCH && !v.pdispVal; }

    // The points of the chart's series with that name; empty when there is none.
    Points points(const std::string& name) const {
        for (const chart::Series& s : model->SeriesList)
            if (s.Name == name) {
                Points result;
                for (std::size_t i = 0; i < s.XValues.size(); ++i)
                    result.emplace_back(s.XValues[i], s.YValues[i]);
                return result;
            }
        return {};
    }
    const chart::Series* series(const std::string& name) const {
        for (const chart::Series& s : model->SeriesList)
            if (s.Name == name)
                return &s;
        return nullptr;
    }
    std::vector<std::string> seriesNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 2; i < model->SeriesList.size(); ++i)
            names.push_back(model->SeriesList[i].Name);
        return names;
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<chart::Chart> model = std::make_shared<chart::Chart>();
    com::ComPtr<ITChart> control = chart::createChartControl(model);
    int counter = 0;                // of Scounter
    std::string footerAnswer = "F"; // what SetChartFooter gives back
    std::string titleAnswer = "T";  // what SetChartTitle gives back
    std::vector<std::string> calls; // "SetChartFooter(text,0)" ...
    com::ComPtr<viewertest::FakeDispatch> view = viewertest::FakeDispatch::create();
};

} // namespace graphtest
