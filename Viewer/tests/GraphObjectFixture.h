// What the tests of the graph objects Spectrum, BackGround and peakobj share: the reduction
// server registered in a private registry, a chart control with the view's two reserved series,
// a stand-in of the view control, and datasets, groups and peaks of the real server.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/BackGround.h"
#include "Viewer/Spectrum.h"
#include "Viewer/ViewerState.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/WeakRef.h"
#include "platform/testsupport/TestSupport.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace graphtest {

using Point = std::pair<double, double>;
using Points = std::vector<Point>;

// The view control as the graph objects call it: Scounter gives "0", "1", ...; GDynaPref holds
// what was put; AddPKExt binds the peak's graph object to this view and its chart; the title
// members log their arguments and answer through the by-reference text.
class ViewStandIn final : public IDispatch {
public:
    static com::ComPtr<ViewStandIn> create() {
        return com::ComPtr<ViewStandIn>::attach(new ViewStandIn);
    }

    com::ComPtr<IDispatch> chart;   // graph1
    com::Variant GDynaPref;         // the preferences object
    std::string footerAnswer = "F"; // what SetChartFooter gives back
    std::string titleAnswer = "T";  // what SetChartTitle gives back
    std::vector<std::string> calls; // "SetChartFooter(text,0)" ...
    int counter = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == com::IWeakReferenceSource::uuid) { // held weakly, as the real view is
            const HRESULT hr =
                com::detail::makeWeakSource(static_cast<IDispatch*>(this), m_weak, ppv);
            if (SUCCEEDED(hr))
                static_cast<IUnknown*>(*ppv)->AddRef();
            return hr;
        }
        if (riid != IUnknown::uuid && riid != IDispatch::uuid)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count == 0)
            return S_OK;
        const std::string wanted = com::toUtf8(names[0]);
        for (std::size_t i = 0; i < members.size(); ++i)
            if (strcasecmp(members[i], wanted.c_str()) == 0) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        std::vector<VARIANT*> args; // in their order
        for (UINT i = params->cArgs; i > 0; --i)
            args.push_back(&params->rgvarg[i - 1]);
        com::Variant answer;
        switch (id) {
        case 1: // Scounter
            answer = com::Variant(std::to_string(counter++));
            break;
        case 2: // GDynaPref
            if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                GDynaPref = *args.back();
            else
                answer = GDynaPref;
            break;
        case 3: {                             // AddPKExt
            const VARIANT& arg = *args.at(0); // by reference, as the graph objects pass it
            IDispatch* object = arg.vt == (VT_BYREF | VT_DISPATCH) ? *arg.ppdispVal : arg.pdispVal;
            const auto peak = com::ComPtr<IDispatch>(object).query<IPeak>();
            viewer::AddPKExt(this, chart.get(), peak.get());
            break;
        }
        case 4: // SetChartFooter
            answerText(*args.at(0), args, "SetChartFooter", footerAnswer);
            break;
        case 5: // SetChartTitle
            answerText(*args.at(0), args, "SetChartTitle", titleAnswer);
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (result)
            *result = answer.detach();
        return S_OK;
    }

private:
    static constexpr std::array<const char*, 5> members = {"Scounter", "GDynaPref", "AddPKExt",
                                                           "SetChartFooter", "SetChartTitle"};
    ViewStandIn() = default;
    ~ViewStandIn() { m_weak->identity = nullptr; }

    void answerText(VARIANT& text, const std::vector<VARIANT*>& args, const char* member,
                    const std::string& reply) {
        const bool byReference = text.vt == (VT_BYREF | VT_BSTR);
        std::string entry = std::string(member) + "(" +
                            com::toUtf8(byReference ? *text.pbstrVal : text.bstrVal) +
                            (byReference ? "" : " by value");
        for (std::size_t i = 1; i < args.size(); ++i)
            entry += "," + std::to_string(com::Variant(com::disp::deref(*args[i])).toLong());
        calls.push_back(entry + ")");
        if (byReference) {
            SysFreeString(*text.pbstrVal);
            *text.pbstrVal = com::Bstr(reply).detach();
        }
    }

    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<com::detail::WeakTarget> m_weak =
        std::make_shared<com::detail::WeakTarget>(com::detail::WeakTarget{this});
};

class GraphObjectTest : public ::testing::Test {
protected:
    GraphObjectTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0);
        viewer::ResetViewerState();
        for (int i = 0; i < 2; ++i)
            model->AddSeries(chart::scFastLine).Active = false;
        view->chart = control;
    }
    ~GraphObjectTest() override { viewer::ResetViewerState(); }

    IDispatch* chartDispatch() const { return control.get(); }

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
    com::ComPtr<ViewStandIn> view = ViewStandIn::create();
};

} // namespace graphtest
