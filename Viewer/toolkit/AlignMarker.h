// One alignment marker of the two-spectrum tools: a binding energy on a spectrum and the
// displayed count there, with the pixel end points of its last drawing. A record: the tool engine
// reads and writes the fields directly; the automation members give the same fields.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Object.h"

namespace viewer {

class AlignMarker : public TServerObject<_AlignMarker, COCLASS_AlignMarker> {
public:
    com::ComPtr<ISpectrumDataset> spec;
    double TrackDataX = 0;
    double x0 = 0;
    double X1 = 0;
    double y0 = 0;
    double Y1 = 0;
    double Be = 0;
    double cnts = 0;
    bool Visible = false;
    bool AlreadyInit = false;
    bool Moving = false;

    // _AlignMarker
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;
    HRESULT get_TrackDataX(double* pVal) override;
    HRESULT put_TrackDataX(double newVal) override;
    HRESULT get_x0(double* pVal) override;
    HRESULT put_x0(double newVal) override;
    HRESULT get_X1(double* pVal) override;
    HRESULT put_X1(double newVal) override;
    HRESULT get_y0(double* pVal) override;
    HRESULT put_y0(double newVal) override;
    HRESULT get_Y1(double* pVal) override;
    HRESULT put_Y1(double newVal) override;
    HRESULT get_Be(double* pVal) override;
    HRESULT put_Be(double newVal) override;
    HRESULT get_cnts(double* pVal) override;
    HRESULT put_cnts(double newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_AlreadyInit(VARIANT_BOOL* pVal) override;
    HRESULT put_AlreadyInit(VARIANT_BOOL newVal) override;
    HRESULT get_Moving(VARIANT_BOOL* pVal) override;
    HRESULT put_Moving(VARIANT_BOOL newVal) override;
};

// A counted reference to a marker.
using AlignMarkerPtr = com::ComPtr<com::ComObject<AlignMarker>>;
// A new marker: every number 0, every flag False, no spectrum.
AlignMarkerPtr NewAlignMarker();
// The marker behind an automation object, or null for one that is no AlignMarker of ours.
AlignMarkerPtr AlignMarkerOf(IDispatch* object);

} // namespace viewer
