// The graph object of one peak, held by the peak's ObjectRef: the envelope of a fitted peak on
// top of its group's background, as one series of the view's chart. Made by the view's AddPKExt;
// drawn by DataUpdate, which the dataset's drawing calls for every peak of its groups. The
// envelope is never scaled. Its series is not removed on release: the purge routines take it off.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/WeakRef.h"

namespace viewer {

class peakobj : public GraphObject<_peakobj, COCLASS_peakobj> {
public:
    // _peakobj
    HRESULT get_pk(IDispatch** pVal) override;
    HRESULT put_pk(IDispatch* newVal) override;
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_gsc(IDispatch** pVal) override;
    HRESULT put_gsc(IDispatch* newVal) override;
    HRESULT get_lseries(IDispatch** pVal) override;
    HRESULT put_lseries(IDispatch* newVal) override;
    HRESULT get_grapharray(SHORT* pVal) override;
    // Overwrites the envelope series, or makes it for a fitted peak. Failures reach the caller:
    // the envelope of a peak no longer fitted is refused and the series keeps its points.
    HRESULT DataUpdate(IDispatch** cg, IDispatch** peak) override;
    // The visibility of the peak's dataset; False without one.
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

private:
    void update(ICompositionGroup& group, IPeak& peak);

    com::WeakRef<IPeak> pk;
    com::WeakRef<ISpectrumDataset> spec;
    com::WeakRef<IDispatch> cdoc;
    com::WeakRef<IDispatch> gsc;
    SeriesRef lseries;
};

} // namespace viewer
