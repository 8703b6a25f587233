#include "Viewer/toolkit/AlignMarker.h"

#include "DataRed/MemberHelpers.h"
#include "platform/vb/Error.h"

namespace viewer {

using mirl::getFlag;
using mirl::getObject;
using mirl::getValue;
using mirl::putFlag;
using mirl::putValue;

HRESULT AlignMarker::get_spec(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(spec.get()));
}
HRESULT AlignMarker::put_spec(IDispatch* newVal) {
    return guarded([&] {
        com::ComPtr<ISpectrumDataset> spectrum;
        if (newVal && (FAILED(newVal->QueryInterface(ISpectrumDataset::uuid, spectrum.putVoid())) ||
                       !spectrum))
            throw vb::Error(vb::errTypeMismatch);
        spec = spectrum;
        return S_OK;
    });
}
HRESULT AlignMarker::get_TrackDataX(double* pVal) {
    return getValue(pVal, TrackDataX);
}
HRESULT AlignMarker::put_TrackDataX(double newVal) {
    return putValue(TrackDataX, newVal);
}
HRESULT AlignMarker::get_x0(double* pVal) {
    return getValue(pVal, x0);
}
HRESULT AlignMarker::put_x0(double newVal) {
    return putValue(x0, newVal);
}
HRESULT AlignMarker::get_X1(double* pVal) {
    return getValue(pVal, X1);
}
HRESULT AlignMarker::put_X1(double newVal) {
    return putValue(X1, newVal);
}
HRESULT AlignMarker::get_y0(double* pVal) {
    return getValue(pVal, y0);
}
HRESULT AlignMarker::put_y0(double newVal) {
    return putValue(y0, newVal);
}
HRESULT AlignMarker::get_Y1(double* pVal) {
    return getValue(pVal, Y1);
}
HRESULT AlignMarker::put_Y1(double newVal) {
    return putValue(Y1, newVal);
}
HRESULT AlignMarker::get_Be(double* pVal) {
    return getValue(pVal, Be);
}
HRESULT AlignMarker::put_Be(double newVal) {
    return putValue(Be, newVal);
}
HRESULT AlignMarker::get_cnts(double* pVal) {
    return getValue(pVal, cnts);
}
HRESULT AlignMarker::put_cnts(double newVal) {
    return putValue(cnts, newVal);
}
HRESULT AlignMarker::get_Visible(VARIANT_BOOL* pVal) {
    return getFlag(pVal, Visible);
}
HRESULT AlignMarker::put_Visible(VARIANT_BOOL newVal) {
    return putFlag(Visible, newVal);
}
HRESULT AlignMarker::get_AlreadyInit(VARIANT_BOOL* pVal) {
    return getFlag(pVal, AlreadyInit);
}
HRESULT AlignMarker::put_AlreadyInit(VARIANT_BOOL newVal) {
    return putFlag(AlreadyInit, newVal);
}
HRESULT AlignMarker::get_Moving(VARIANT_BOOL* pVal) {
    return getFlag(pVal, Moving);
}
HRESULT AlignMarker::put_Moving(VARIANT_BOOL newVal) {
    return putFlag(Moving, newVal);
}

AlignMarkerPtr NewAlignMarker() {
    return com::ComObject<AlignMarker>::create();
}

AlignMarkerPtr AlignMarkerOf(IDispatch* object) {
    if (!object)
        return nullptr;
    com::ComPtr<_AlignMarker> marker;
    if (FAILED(object->QueryInterface(_AlignMarker::uuid, marker.putVoid())) || !marker)
        return nullptr;
    // Only this library implements _AlignMarker, and only through NewAlignMarker.
    return AlignMarkerPtr(static_cast<com::ComObject<AlignMarker>*>(marker.get()));
}

} // namespace viewer
