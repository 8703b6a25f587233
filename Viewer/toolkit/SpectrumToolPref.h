// The spectrum tools' preferences: one registry key per tool below HKEY_LOCAL_MACHINE
// "SOFTWARE\Norvane\Veltro\AnalyPrefs", shared by every user and both hosts. The object holds
// the values of one load or one save; UploadFromRegistry fills it (writing a missing or empty
// value's default as it reads), UpdateRegistry writes it. Values are texts. Nothing is caught:
// a registry failure or a text that does not convert reaches the caller.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"

#include <cstdint>
#include <string>

namespace viewer {

class SpectrumToolPref : public TServerObject<_SpectrumToolPref, COCLASS_SpectrumToolPref> {
public:
    // OldNameC is OldNameP, RemoveCur is RemovePri.
    int16_t OldNameP = 0;
    int16_t OldNameS = 0;
    int16_t RemoveSec = 0;
    int16_t RemovePri = 0;
    std::string RegionName;
    double TranNear = 0;
    double TranFar = 0;
    int16_t UseCapturePram = 0;
    int16_t FilterOn = 0;
    int16_t SmoothMode = 0;
    int32_t NbrPoints = 0;

    // The tool identifiers: "Integrate", "Differentiate", "Smooth", "SatSub", "Add", "Sub".
    void uploadFromRegistry(const std::string& toolId);
    void updateRegistry(const std::string& toolId);

    // _SpectrumToolPref
    HRESULT get_OldNameP(SHORT* pVal) override;
    HRESULT put_OldNameP(SHORT newVal) override;
    HRESULT get_OldNameS(SHORT* pVal) override;
    HRESULT put_OldNameS(SHORT newVal) override;
    HRESULT get_OldNameC(SHORT* pVal) override;
    HRESULT put_OldNameC(SHORT newVal) override;
    HRESULT get_RemoveSec(SHORT* pVal) override;
    HRESULT put_RemoveSec(SHORT newVal) override;
    HRESULT get_RemovePri(SHORT* pVal) override;
    HRESULT put_RemovePri(SHORT newVal) override;
    HRESULT get_RemoveCur(SHORT* pVal) override;
    HRESULT put_RemoveCur(SHORT newVal) override;
    HRESULT get_RegionName(BSTR* pVal) override;
    HRESULT put_RegionName(BSTR newVal) override;
    HRESULT get_TranNear(double* pVal) override;
    HRESULT put_TranNear(double newVal) override;
    HRESULT get_TranFar(double* pVal) override;
    HRESULT put_TranFar(double newVal) override;
    HRESULT get_UseCapturePram(SHORT* pVal) override;
    HRESULT put_UseCapturePram(SHORT newVal) override;
    HRESULT get_FilterOn(SHORT* pVal) override;
    HRESULT put_FilterOn(SHORT newVal) override;
    HRESULT get_SmoothMode(SHORT* pVal) override;
    HRESULT put_SmoothMode(SHORT newVal) override;
    HRESULT get_NbrPoints(LONG* pVal) override;
    HRESULT put_NbrPoints(LONG newVal) override;
    HRESULT UpdateRegistry(BSTR* ToolId, VARIANT_BOOL* pVal) override;
    HRESULT UploadFromRegistry(BSTR* ToolId, VARIANT_BOOL* pVal) override;
};

com::ComPtr<IDispatch> CreateSpectrumToolPrefObject();

} // namespace viewer
