#include "Viewer/graph/peakobj.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/BackGround.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/Spectrum.h"
#include "platform/com/Error.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"

namespace viewer {

namespace {

using serialize::earlybound::read;
using serialize::earlybound::readVariant;

// An object argument as interface I; 91 for none.
template <typename I> com::ComPtr<I> requiredArgument(IDispatch** argument) {
    const auto object = TypedObject<I>(argument ? *argument : nullptr);
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    return object;
}

} // namespace

HRESULT peakobj::get_pk(IDispatch** pVal) {
    return getWeak(pVal, pk);
}

HRESULT peakobj::put_pk(IDispatch* newVal) {
    return putWeak(pk, newVal);
}

HRESULT peakobj::get_spec(IDispatch** pVal) {
    return getWeak(pVal, spec);
}

HRESULT peakobj::put_spec(IDispatch* newVal) {
    return putWeak(spec, newVal);
}

HRESULT peakobj::get_GSControl(IDispatch** pVal) {
    return getChart(pVal);
}

HRESULT peakobj::put_GSControl(IDispatch* newVal) {
    return putChart(newVal);
}

HRESULT peakobj::get_cdoc(IDispatch** pVal) {
    return getWeak(pVal, cdoc);
}

HRESULT peakobj::put_cdoc(IDispatch* newVal) {
    return putWeak(cdoc, newVal);
}

HRESULT peakobj::get_gsc(IDispatch** pVal) {
    return getWeak(pVal, gsc);
}

HRESULT peakobj::put_gsc(IDispatch* newVal) {
    return putWeak(gsc, newVal);
}

HRESULT peakobj::get_lseries(IDispatch** pVal) {
    return getSeries(pVal, lseries);
}

HRESULT peakobj::put_lseries(IDispatch* newVal) {
    return putSeries(lseries, newVal);
}

HRESULT peakobj::get_grapharray(SHORT* pVal) {
    return mirl::getValue<SHORT>(pVal, lseries.position(GSControl));
}

HRESULT peakobj::DataUpdate(IDispatch** cg, IDispatch** peak) {
    return guarded([&] {
        update(*requiredArgument<ICompositionGroup>(cg), *requiredArgument<IPeak>(peak));
        return S_OK;
    });
}

HRESULT peakobj::get_Visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = VARIANT_FALSE;
        if (const auto dataset = spec.get())
            com::check(dataset->get_Visible(pVal));
        return S_OK;
    });
}

HRESULT peakobj::put_Visible(VARIANT_BOOL newVal) {
    return guarded([&] {
        if (spec.empty())
            return S_OK;
        if (newVal != VARIANT_FALSE) {
            const auto peak = pk.get();
            if (!peak)
                throw vb::Error(vb::errObjectNotSet);
            com::ComPtr<ICompositionGroup> group;
            com::check(peak->get_Parent(group.put()));
            if (!group)
                throw vb::Error(vb::errObjectNotSet);
            update(*group, *peak);
            return S_OK;
        }
        DropCurve(GSControl, lseries);
        return S_OK;
    });
}

void peakobj::update(ICompositionGroup& group, IPeak& peak) {
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(group.get_Parent(dataset.put()));
    spec.reset(dataset.get());
    if (!dataset)
        throw vb::Error(vb::errObjectNotSet);
    const double shift = read<double>(dataset.get(), &ISpectrumDataset::get_BEShift) +
                         read<double>(dataset.get(), &ISpectrumDataset::get_XShift);
    const LONG npts = read<LONG>(&group, &ICompositionGroup::get_Npts);
    if (!lseries.set() && !read<VARIANT_BOOL>(&peak, &IPeak::get_IsFitted))
        return; // an unfitted peak gets no series
    // The envelope first: a peak no longer fitted has none, and its series stays as it was.
    const auto envelope = CurveRow(readVariant(&peak, &IPeak::get_EnvelopeArray));
    const auto xs = CurveRow(readVariant(&group, &ICompositionGroup::get_BackgroundXValues));
    const auto ys = CurveRow(readVariant(&group, &ICompositionGroup::get_BackgroundYValues));
    const auto xOf = [&](LONG i) { return RowValue(xs, i) + shift; };
    const auto yOf = [&](LONG i) { return RowValue(envelope, i) + RowValue(ys, i); };
    if (lseries.set()) {
        chart::Series* series = lseries.series(GSControl);
        if (!series)
            throw vb::Error(vb::errObjectNotSet); // the held series is no longer on the chart
        for (LONG i = 0; i < npts; ++i) {
            if (i >= series->Count())
                throw vb::Error(vb::errSubscriptOutOfRange); // the series holds fewer points
            const auto at = static_cast<std::size_t>(i);
            series->XValues[at] = xOf(i);
            series->YValues[at] = yOf(i);
        }
    } else {
        chart::Series& series = AddCurve(GSControl, cdoc.get().get(), lseries);
        const chart::Color color = viewerState().GPeakColor;
        series.Color = color;
        for (LONG i = 0; i < npts; ++i)
            series.AddXY(xOf(i), yOf(i), {}, color);
    }
    GSControl.chart().changed();
}

com::ComPtr<IDispatch> CreatePeakObject() {
    return com::ComObject<peakobj>::create();
}

} // namespace viewer
