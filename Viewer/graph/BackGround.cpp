#include "Viewer/graph/BackGround.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/Spectrum.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/VariantArrays.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"

#include <algorithm>
#include <exception>

namespace viewer {

namespace {

using serialize::earlybound::read;
using serialize::earlybound::readVariant;

// Element index of an array as a number: the element is read into a VARIANT of the array's type.
double elementOf(const com::ArrayVector& row, LONG index) {
    com::Variant element;
    if (row.type == VT_VARIANT) {
        com::check(SafeArrayGetElement(row.array, &index, &element));
    } else {
        if (row.type == VT_DECIMAL)
            throw vb::Error(vb::errTypeMismatch);
        com::check(SafeArrayGetElement(row.array, &index, &element.lVal)); // the value's storage
        element.vt = row.type;
    }
    return element.toDouble();
}

} // namespace

std::vector<double> CurveRow(const VARIANT& row) {
    const auto vector = com::vectorOf(row);
    if (!vector)
        throw vb::Error(vb::errTypeMismatch);
    std::vector<double> values;
    values.reserve(vector->count);
    for (std::size_t i = 0; i < vector->count; ++i)
        values.push_back(elementOf(*vector, vector->lowerBound + static_cast<LONG>(i)));
    return values;
}

double RowValue(const std::vector<double>& row, LONG i) {
    if (i < 0 || static_cast<std::size_t>(i) >= row.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return row[static_cast<std::size_t>(i)];
}

// --- BackGround

void BackGround::FinalRelease() {
    if (!GSControl.bound())
        return;
    DropCurve(GSControl, lseries);
    DropCurve(GSControl, tlseries);
}

HRESULT BackGround::get_BackGrnd(IDispatch** pVal) {
    return getWeak(pVal, BackGrnd);
}

HRESULT BackGround::put_BackGrnd(IDispatch* newVal) {
    return putWeak(BackGrnd, newVal);
}

HRESULT BackGround::get_gsc(IDispatch** pVal) {
    return getWeak(pVal, gsc);
}

HRESULT BackGround::put_gsc(IDispatch* newVal) {
    return putWeak(gsc, newVal);
}

HRESULT BackGround::get_GSControl(IDispatch** pVal) {
    return getChart(pVal);
}

HRESULT BackGround::put_GSControl(IDispatch* newVal) {
    return putChart(newVal);
}

HRESULT BackGround::get_lseries(IDispatch** pVal) {
    return getSeries(pVal, lseries);
}

HRESULT BackGround::put_lseries(IDispatch* newVal) {
    return putSeries(lseries, newVal);
}

HRESULT BackGround::get_composit(VARIANT_BOOL* pVal) {
    return mirl::getFlag(pVal, composit);
}

HRESULT BackGround::put_composit(VARIANT_BOOL newVal) {
    return mirl::putFlag(composit, newVal);
}

HRESULT BackGround::get_tlseries(IDispatch** pVal) {
    return getSeries(pVal, tlseries);
}

HRESULT BackGround::put_tlseries(IDispatch* newVal) {
    return putSeries(tlseries, newVal);
}

HRESULT BackGround::get_grapharray(SHORT* pVal) {
    return mirl::getValue<SHORT>(pVal, lseries.position(GSControl));
}

HRESULT BackGround::get_graphtarray(SHORT* pVal) {
    return mirl::getValue<SHORT>(pVal, tlseries.position(GSControl));
}

HRESULT BackGround::DataUpdate(IDispatch** cg) {
    try {
        const auto group = TypedObject<ICompositionGroup>(cg ? *cg : nullptr);
        if (!group)
            throw vb::Error(vb::errObjectNotSet);
        update(*group);
    } catch (const std::exception&) {
        com::takeErrorInfo(); // stops silently; the chart keeps what was drawn
    }
    if (GSControl.bound())
        GSControl.chart().changed();
    return S_OK;
}

HRESULT BackGround::get_Visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = VARIANT_FALSE;
        if (const auto dataset = m_dataset.get())
            com::check(dataset->get_Visible(pVal));
        return S_OK;
    });
}

HRESULT BackGround::put_Visible(VARIANT_BOOL newVal) {
    return guarded([&] {
        const auto group = BackGrnd.get();
        if (!group)
            return S_OK;
        showPeaks(*group, newVal);
        if (newVal != VARIANT_FALSE) {
            IDispatch* argument = group.get();
            return DataUpdate(&argument);
        }
        DropCurve(GSControl, lseries);
        DropCurve(GSControl, tlseries);
        return S_OK;
    });
}

void BackGround::update(ICompositionGroup& group) {
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(group.get_Parent(dataset.put()));
    m_dataset.reset(dataset.get());
    if (!dataset)
        throw vb::Error(vb::errObjectNotSet);
    if (!read<VARIANT_BOOL>(dataset.get(), &ISpectrumDataset::get_Visible))
        return;
    const Shifts shifts{read<double>(dataset.get(), &ISpectrumDataset::get_XShift),
                        read<double>(dataset.get(), &ISpectrumDataset::get_BEShift),
                        read<double>(dataset.get(), &ISpectrumDataset::get_YScale),
                        read<double>(dataset.get(), &ISpectrumDataset::get_YOffset)};
    const LONG npts = read<LONG>(&group, &ICompositionGroup::get_Npts);
    const auto xs = CurveRow(readVariant(&group, &ICompositionGroup::get_BackgroundXValues));
    drawCurve(lseries, xs, CurveRow(readVariant(&group, &ICompositionGroup::get_BackgroundYValues)),
              npts, shifts);
    if (composit)
        drawCurve(tlseries, xs,
                  CurveRow(readVariant(&group, &ICompositionGroup::get_CompositeArray)), npts,
                  shifts);
}

void BackGround::drawCurve(SeriesRef& member, const std::vector<double>& xs,
                           const std::vector<double>& ys, LONG npts, const Shifts& shifts) {
    const chart::Color color = viewerState().GBackColor;
    const auto xOf = [&](LONG i) { return RowValue(xs, i) + shifts.xShift + shifts.beShift; };
    if (!member.set()) {
        chart::Series& series = AddCurve(GSControl, gsc.get().get(), member);
        series.Color = color;
        for (LONG i = 0; i < npts; ++i)
            series.AddXY(xOf(i), RowValue(ys, i), {}, color);
        return;
    }
    chart::Series* series = member.series(GSControl);
    if (!series)
        throw vb::Error(vb::errObjectNotSet); // the held series is no longer on the chart
    series->Color = color;
    PadCurve(*series, static_cast<std::size_t>(std::max<LONG>(npts, 0)));
    for (LONG i = 0; i < npts; ++i) {
        const auto at = static_cast<std::size_t>(i);
        series->XValues[at] = xOf(i);
        series->YValues[at] = RowValue(ys, i) * shifts.yScale + shifts.yOffset;
    }
}

void BackGround::showPeaks(ICompositionGroup& group, VARIANT_BOOL shown) const {
    for (const auto& peak : PeaksOf(group)) {
        com::ComPtr<IDispatch> graph;
        com::check(peak->get_ObjectRef(graph.put()));
        if (!graph) {
            CallWithObjects(gsc.get().get(), "AddPKExt", {peak.get()});
            graph = GraphOf(*peak);
        }
        com::putProperty(graph.get(), "Visible", com::Variant(shown));
    }
}

com::ComPtr<IDispatch> CreateBackGroundObject() {
    return com::ComObject<BackGround>::create();
}

// --- the view control's members

void AddBGExt(IDispatch* view, IDispatch* chart, ICompositionGroup* cg) {
    if (!cg)
        throw vb::Error(vb::errObjectNotSet);
    com::check(cg->put_ObjectRef(NewGraphObject("BackGround").get()));
    const auto graph = GraphOf(*cg);
    com::putProperty(graph.get(), "GSControl", com::Variant(chart));
    com::putProperty(graph.get(), "BackGrnd", com::Variant(static_cast<IDispatch*>(cg)));
    com::putProperty(graph.get(), "gsc", com::Variant(view));
    const auto peaks = PeaksOf(*cg);
    if (!peaks.empty())
        com::putProperty(
            graph.get(), "composit",
            com::Variant(read<VARIANT_BOOL>(peaks.front().get(), &IPeak::get_IsFitted)));
}

void AddPKExt(IDispatch* view, IDispatch* chart, IPeak* pk) {
    if (!pk)
        throw vb::Error(vb::errObjectNotSet);
    com::ComPtr<IDispatch> existing;
    com::check(pk->get_ObjectRef(existing.put()));
    if (existing)
        return;
    const auto graph = NewGraphObject("peakobj");
    com::check(pk->put_ObjectRef(graph.get()));
    com::ComPtr<ICompositionGroup> group;
    com::check(pk->get_Parent(group.put()));
    if (!group)
        throw vb::Error(vb::errObjectNotSet);
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(group->get_Parent(dataset.put()));
    com::putProperty(graph.get(), "pk", com::Variant(static_cast<IDispatch*>(pk)));
    com::putProperty(graph.get(), "spec", com::Variant(static_cast<IDispatch*>(dataset.get())));
    com::putProperty(graph.get(), "GSControl", com::Variant(chart));
    com::putProperty(graph.get(), "cdoc", com::Variant(view));
    com::putProperty(graph.get(), "gsc", com::Variant(view));
}

namespace {

// Gives the series a graph object holds in lseries the colour, when it holds one.
void recolour(IDispatch* graph, chart::Color color) {
    if (const auto series = viewctl::member(graph, "lseries"))
        com::putProperty(series.get(), "Color", com::Variant(LONG(color)));
}

} // namespace

void PKCGColorChange(IEDoc* doc) {
    if (!doc)
        return;
    const ViewerState& state = viewerState();
    for (const auto& dataset : serialize::earlybound::spectraOf(doc))
        for (const auto& group : GroupsOf(*dataset)) {
            recolour(GraphOf(*group).get(), state.GBackColor);
            for (const auto& peak : PeaksOf(*group))
                recolour(GraphOf(*peak).get(), state.GPeakColor);
        }
}

} // namespace viewer
