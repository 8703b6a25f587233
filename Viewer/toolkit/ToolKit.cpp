#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/MemberHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/vb/Error.h"

#include <stdexcept>

namespace viewer {

namespace {

using mirl::getFlag;
using mirl::getObject;
using mirl::putFlag;

// The object as a spectrum; null for none, "Type mismatch" (13) for anything else.
com::ComPtr<ISpectrumDataset> asSpectrum(IDispatch* object) {
    com::ComPtr<ISpectrumDataset> result;
    if (object &&
        (FAILED(object->QueryInterface(ISpectrumDataset::uuid, result.putVoid())) || !result))
        throw vb::Error(vb::errTypeMismatch);
    return result;
}

AlignMarkerPtr asMarker(IDispatch* object) {
    AlignMarkerPtr marker = AlignMarkerOf(object);
    if (object && !marker)
        throw vb::Error(vb::errTypeMismatch);
    return marker;
}

HRESULT getMarker(IDispatch** pVal, const AlignMarkerPtr& marker) {
    return getObject(pVal, com::ComPtr<IDispatch>(marker.get()));
}

} // namespace

ToolKit::ToolKit()
    : PriMarker(NewAlignMarker()), SecMarker(NewAlignMarker()), YMarker(NewAlignMarker()) {}

ToolKit::~ToolKit() {
    for (const auto& marker : {PriMarker, SecMarker, YMarker})
        if (marker)
            marker->spec = nullptr;
}

// ---- _ToolKit -----------------------------------------------------------------------------------

HRESULT ToolKit::Keydown(SHORT* KeyCode, SHORT* Shift, VARIANT* pVal) {
    if (!KeyCode || !Shift)
        return E_POINTER;
    if (pVal)
        VariantInit(pVal);
    return guarded([&] {
        keyDown(*KeyCode, *Shift);
        return S_OK;
    });
}
HRESULT ToolKit::Execute(VARIANT_BOOL* pVal) {
    return guarded([&] {
        const bool done = execute();
        return pVal ? getFlag(pVal, done) : S_OK;
    });
}
HRESULT ToolKit::GrossAlign(SHORT* ShiftType) {
    if (!ShiftType)
        return E_POINTER;
    return guarded([&] {
        grossAlign(*ShiftType);
        return S_OK;
    });
}
HRESULT ToolKit::get_PrimarySpec(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(PrimarySpec.get()));
}
HRESULT ToolKit::put_PrimarySpec(IDispatch* newVal) {
    return guarded([&] {
        PrimarySpec = asSpectrum(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_SecondarySpec(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(SecondarySpec.get()));
}
HRESULT ToolKit::put_SecondarySpec(IDispatch* newVal) {
    return guarded([&] {
        SecondarySpec = asSpectrum(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_SecMarker(IDispatch** pVal) {
    return getMarker(pVal, SecMarker);
}
HRESULT ToolKit::put_SecMarker(IDispatch* newVal) {
    return guarded([&] {
        SecMarker = asMarker(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_PriMarker(IDispatch** pVal) {
    return getMarker(pVal, PriMarker);
}
HRESULT ToolKit::put_PriMarker(IDispatch* newVal) {
    return guarded([&] {
        PriMarker = asMarker(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_YMarker(IDispatch** pVal) {
    return getMarker(pVal, YMarker);
}
HRESULT ToolKit::put_YMarker(IDispatch* newVal) {
    return guarded([&] {
        YMarker = asMarker(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_OverPriMarker(VARIANT_BOOL* pVal) {
    return getFlag(pVal, OverPriMarker);
}
HRESULT ToolKit::put_OverPriMarker(VARIANT_BOOL newVal) {
    return putFlag(OverPriMarker, newVal);
}
HRESULT ToolKit::get_OverSecMarker(VARIANT_BOOL* pVal) {
    return getFlag(pVal, OverSecMarker);
}
HRESULT ToolKit::put_OverSecMarker(VARIANT_BOOL newVal) {
    return putFlag(OverSecMarker, newVal);
}
HRESULT ToolKit::get_OverYMarker(VARIANT_BOOL* pVal) {
    return getFlag(pVal, OverYMarker);
}
HRESULT ToolKit::put_OverYMarker(VARIANT_BOOL newVal) {
    return putFlag(OverYMarker, newVal);
}
HRESULT ToolKit::get_InAlignment(VARIANT_BOOL* pVal) {
    return getFlag(pVal, InAlignment);
}
HRESULT ToolKit::put_InAlignment(VARIANT_BOOL newVal) {
    return putFlag(InAlignment, newVal);
}
HRESULT ToolKit::get_MouseBttnDown(VARIANT_BOOL* pVal) {
    return getFlag(pVal, MouseBttnDown);
}
HRESULT ToolKit::put_MouseBttnDown(VARIANT_BOOL newVal) {
    return putFlag(MouseBttnDown, newVal);
}
HRESULT ToolKit::get_PopDualMode(IDispatch** pVal) {
    return getObject(pVal, m_PopDualMode);
}
HRESULT ToolKit::put_PopDualMode(IDispatch* newVal) {
    return guarded([&] {
        bindPopup(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::put_ChartObj(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::put_viewctl(IDispatch* newVal) {
    m_viewctl.reset(newVal);
    return S_OK;
}
HRESULT ToolKit::get_SpecDoc(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(m_SpecDoc.get()));
}
HRESULT ToolKit::put_SpecDoc(IDispatch* newVal) {
    return guarded([&] {
        com::ComPtr<IEDoc> doc;
        if (newVal && (FAILED(newVal->QueryInterface(IEDoc::uuid, doc.putVoid())) || !doc))
            throw vb::Error(vb::errTypeMismatch);
        m_SpecDoc = doc;
        return S_OK;
    });
}
HRESULT ToolKit::get_Datalink(IDispatch** pVal) {
    return getObject(pVal, m_Datalink);
}
HRESULT ToolKit::put_Datalink(IDispatch* newVal) {
    m_Datalink = newVal;
    return S_OK;
}
HRESULT ToolKit::get_Gmode(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = com::Bstr(m_Gmode).detach();
    return S_OK;
}
HRESULT ToolKit::put_Gmode(BSTR newVal) {
    m_Gmode = com::toUtf8(newVal);
    return S_OK;
}
HRESULT ToolKit::CheckForDrag(SHORT* Button, VARIANT_BOOL* pVal) {
    if (!Button)
        return E_POINTER;
    return guarded([&] { return getFlag(pVal, checkForDrag(*Button)); });
}
HRESULT ToolKit::UpdateMarkers(SHORT* TrackX, SHORT* TrackY, double* TrackDataX, double* TrackDataY,
                               VARIANT_BOOL* pVal) {
    if (!TrackX || !TrackY || !TrackDataX || !TrackDataY)
        return E_POINTER;
    return guarded(
        [&] { return getFlag(pVal, updateMarkers(*TrackX, *TrackY, *TrackDataX, *TrackDataY)); });
}
HRESULT ToolKit::ResetMarkers(SHORT* Button, VARIANT_BOOL* pVal) {
    if (!Button)
        return E_POINTER;
    return guarded([&] { return getFlag(pVal, resetMarkers(*Button)); });
}
HRESULT ToolKit::EstablishPriSec(SHORT* NumSpecs, VARIANT_BOOL* pVal) {
    if (!NumSpecs)
        return E_POINTER;
    return guarded([&] { return getFlag(pVal, establishPriSec(*NumSpecs)); });
}
HRESULT ToolKit::SaveRestoreSettings(IDispatch** doc, VARIANT_BOOL* save, VARIANT_BOOL* pVal) {
    if (!doc || !save)
        return E_POINTER;
    return guarded([&] {
        com::ComPtr<IEDoc> document;
        if (*doc && (FAILED((*doc)->QueryInterface(IEDoc::uuid, document.putVoid())) || !document))
            throw vb::Error(vb::errTypeMismatch);
        return getFlag(pVal, saveRestoreSettings(document.get(), *save != VARIANT_FALSE));
    });
}

// ---- not built yet ------------------------------------------------------------------------------

void ToolKit::bindChart(IDispatch* control) {
    m_chart.bind(control);
}
void ToolKit::bindPopup(IDispatch* menu) {
    m_PopDualMode = menu;
}
void ToolKit::bindAlignmentButtons() {}
void ToolKit::keyDown(int16_t, int16_t) {
    throw std::logic_error("ToolKit::keyDown");
}
bool ToolKit::execute() {
    throw std::logic_error("ToolKit::execute");
}
void ToolKit::popupClick(int16_t) {
    throw std::logic_error("ToolKit::popupClick");
}
com::ComPtr<ISpectrumDataset> ToolKit::RegionExists(const std::string&) {
    throw std::logic_error("ToolKit::RegionExists");
}
int16_t ToolKit::GetSpectrumIndex(ISpectrumDataset*) {
    throw std::logic_error("ToolKit::GetSpectrumIndex");
}
bool ToolKit::Assign_Resultant_Properties(ISpectrumDataset*, ISpectrumDataset*,
                                          const std::string&) {
    throw std::logic_error("ToolKit::Assign_Resultant_Properties");
}
ToolKit::Placement ToolKit::readPlacement(const std::string&) const {
    throw std::logic_error("ToolKit::readPlacement");
}
std::string ToolKit::resultName(const Placement&) {
    throw std::logic_error("ToolKit::resultName");
}
const char* ToolKit::suffixOf(const std::string&) {
    throw std::logic_error("ToolKit::suffixOf");
}
bool ToolKit::placeResult(ISpectrumDataset*, ISpectrumDataset*, const Placement&,
                          const std::string&) {
    throw std::logic_error("ToolKit::placeResult");
}
void ToolKit::purge(ISpectrumDataset*) {
    throw std::logic_error("ToolKit::purge");
}
com::ComPtr<ISpectrumDataset> ToolKit::currentSpectrum() const {
    throw std::logic_error("ToolKit::currentSpectrum");
}

com::ComPtr<IDispatch> CreateToolKitObject() {
    return com::ComObject<ToolKit>::create();
}

} // namespace viewer
