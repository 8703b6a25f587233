// The graph object of one dataset of the view's document, held by the dataset's ObjectRef: it
// draws the dataset as one fast-line series of the view's chart, from its last channel to its
// first, and then the curves of its composition groups and peaks. The view control, the
// acquisition and the tools reach it by member name (DataUpdate, Visible, lseries, grapharray,
// Kill, ...).
//
// Also here what BackGround and peakobj share with it: the series conventions of every curve of
// the view (kind 6, named with the view's next Scounter text, points with an empty label), the
// walk over groups and peaks, and the bodies of the graph classes' object members.
#pragma once

#include "DataRed/MemberHelpers.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/Chart.h"
#include "platform/com/Error.h"
#include "platform/com/WeakRef.h"
#include "platform/vb/Error.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace viewer {

// The series kind of every curve of the view (a fast line).
inline constexpr int32_t CurveSeriesKind = chart::scFastLine;

// A new curve series at the end of the chart's list, named with the view's next Scounter text
// and held by the member. The name is taken first: a view that gives none adds no series.
chart::Series& AddCurve(const GraphChart& chart, IDispatch* view, SeriesRef& member);
// Removes the member's series from the chart when it is there (position above 0); the member is
// not changed.
void RemoveCurve(const GraphChart& chart, const SeriesRef& member);
// Hiding: removes the member's series as RemoveCurve does, ignoring every error, then empties
// the member. Nothing when it holds none.
void DropCurve(const GraphChart& chart, SeriesRef& member) noexcept;
// Appends points (1, 1) with an empty label and colour 0 until the series has count points.
void PadCurve(chart::Series& series, std::size_t count);

// Calls a member of a graph object or of the view with object arguments by reference, as the
// library's members take them (a member's IDispatch** argument reads an object passed by value
// as Nothing).
com::Variant CallWithObjects(IDispatch* target, const char* member,
                             std::initializer_list<IDispatch*> objects);

// The composition groups of a dataset and the peaks of a group, in collection order.
std::vector<com::ComPtr<ICompositionGroup>> GroupsOf(ISpectrumDataset& dataset);
std::vector<com::ComPtr<IPeak>> PeaksOf(ICompositionGroup& group);
// The object as interface I; null for none, "Type mismatch" (13) for an object without it.
template <typename I> com::ComPtr<I> TypedObject(IUnknown* object) {
    com::ComPtr<I> result;
    if (object && (FAILED(object->QueryInterface(I::uuid, result.putVoid())) || !result))
        throw vb::Error(vb::errTypeMismatch);
    return result;
}
// The graph object a model object holds in its ObjectRef; "Object variable or With block
// variable not set" (91) when it holds none, as a late-bound call on Nothing fails.
template <typename Model> com::ComPtr<IDispatch> GraphOf(Model& model) {
    com::ComPtr<IDispatch> graph;
    com::check(model.get_ObjectRef(graph.put()));
    if (!graph)
        throw vb::Error(vb::errObjectNotSet);
    return graph;
}

// What the graph classes share: the chart they draw on (GSControl) and the bodies of their
// object members: the chart, series held by name and back-references held weakly.
template <typename Default, const com::CoclassInfo& Coclass>
class GraphObject : public TServerObject<Default, Coclass> {
protected:
    HRESULT getChart(IDispatch** out) const { return mirl::getObject(out, GSControl.control()); }
    // Anything but a chart control is "Type mismatch" (13).
    HRESULT putChart(IDispatch* control) {
        return this->guarded([&] {
            GSControl.bind(control);
            return S_OK;
        });
    }
    // The chart control's series object, Nothing when none is held or it left the chart.
    HRESULT getSeries(IDispatch** out, const SeriesRef& member) const {
        return this->guarded([&] { return mirl::getObject(out, member.object(GSControl)); });
    }
    HRESULT putSeries(SeriesRef& member, IDispatch* series) {
        return this->guarded([&] {
            member.put(series);
            return S_OK;
        });
    }
    template <typename I> static HRESULT getWeak(IDispatch** out, const com::WeakRef<I>& member) {
        return mirl::getObject(out, com::ComPtr<IDispatch>(member.get()));
    }
    // An object without interface I is "Type mismatch" (13); Nothing clears the member.
    template <typename I> HRESULT putWeak(com::WeakRef<I>& member, IDispatch* object) {
        return this->guarded([&] {
            member.reset(TypedObject<I>(object).get());
            return S_OK;
        });
    }

    GraphChart GSControl;
};

// The view's GraphCleared event is not handled: the view declares it but never raises it.
class Spectrum : public GraphObject<_Spectrum, COCLASS_Spectrum> {
public:
    // _Spectrum
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;
    HRESULT get_lseries(IDispatch** pVal) override;
    HRESULT put_lseries(IDispatch* newVal) override;
    HRESULT get_Color(LONG* pVal) override;
    HRESULT put_Color(LONG newVal) override;
    HRESULT get_SVisible(VARIANT_BOOL* pVal) override;
    HRESULT put_SVisible(VARIANT_BOOL newVal) override;
    HRESULT get_Header(BSTR* pVal) override;
    HRESULT put_Header(BSTR newVal) override;
    HRESULT get_Footer(BSTR* pVal) override;
    HRESULT put_Footer(BSTR newVal) override;
    // Draws the dataset into its series; any failure ends the drawing silently, keeping what was
    // drawn. Answers the largest x value of the series once its points are written (the lowest
    // channel's energy, or the unscanned end point), 0 when nothing was drawn.
    HRESULT DataUpdate(double* pVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    // True (-1) also refreshes the axis preferences and titles, any other value but 0 does not.
    // Each step that fails is passed over.
    HRESULT put_Visible(SHORT newVal) override;
    HRESULT get_grapharray(SHORT* pVal) override;
    HRESULT Kill() override;
    HRESULT RefreshChartProps() override;

private:
    // DataUpdate: draws, ends silently at the first failure, and answers the figure.
    double update();
    // The drawing; figure receives the largest x value once the points are written.
    void draw(double& figure);
    void drawNewSeries(ISpectrumDataset& dataset, LONG npts, bool scanned);
    void updateSeries(ISpectrumDataset& dataset, LONG npts, bool scanned);
    // The unscanned end point after point npts - 1: x the integer part of that point's x plus
    // DBe, plus 1; y the count of channel 0.
    std::pair<double, double> endPoint(ISpectrumDataset& dataset, const chart::Series& series,
                                       LONG npts) const;
    // Color: the dataset's "Color" item, else a colour of the chart that no other series uses,
    // then stored as the item.
    int32_t seriesColor(ISpectrumDataset& dataset, chart::Series* own) const;
    void drawGroups(ISpectrumDataset& dataset) const;
    void refreshChartProps();
    // Calls a title member of the view with the text by reference and flags False after it;
    // answers the text the view gave back.
    static std::string passText(IDispatch* view, const char* member, const std::string& text,
                                std::size_t flags);

    com::WeakRef<IDispatch> cdoc;
    com::WeakRef<ISpectrumDataset> spec;
    SeriesRef lseries;
    int32_t Color = 0;
    bool SVisible = false;
    std::string Header;
    std::string Footer;
};

} // namespace viewer
