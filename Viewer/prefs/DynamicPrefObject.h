// The automation class DynamicPref (VoviZadive.DynamicPref): the per-user axis-scaling and title
// preferences of the spectrum view (DynamicPref.h) on their dispatch interface. The view control
// creates one at its initialisation and publishes it as GDynaPref; the axis and title dialogs
// read and change it. Created, it reads the stored values as the plain class does.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/prefs/DynamicPref.h"

class DynamicPrefObject : public viewer::TServerObject<_DynamicPref, COCLASS_DynamicPref> {
public:
    // The preferences behind the interface, for the library's own callers.
    DynamicPref& pref() { return m_pref; }

    // _DynamicPref
    HRESULT put_XInc(double newVal) override;
    HRESULT put_YInc(double newVal) override;
    HRESULT put_XMode(SHORT newVal) override;
    HRESULT put_YMode(SHORT newVal) override;
    HRESULT put_BackGdSub(VARIANT_BOOL newVal) override;
    HRESULT put_Color(BSTR newVal) override;
    HRESULT put_Footer(BSTR newVal) override;
    HRESULT put_Title(BSTR newVal) override;
    HRESULT put_HoldF(VARIANT_BOOL newVal) override;
    HRESULT put_HoldT(VARIANT_BOOL newVal) override;
    HRESULT get_xmin(double* pVal) override;
    HRESULT get_YMin(double* pVal) override;
    HRESULT get_XMax(double* pVal) override;
    HRESULT get_YMax(double* pVal) override;
    HRESULT get_XInc(double* pVal) override;
    HRESULT get_YInc(double* pVal) override;
    HRESULT get_XMode(SHORT* pVal) override;
    HRESULT get_YMode(SHORT* pVal) override;
    HRESULT get_BackGdSub(VARIANT_BOOL* pVal) override;
    HRESULT get_Color(BSTR* pVal) override;
    HRESULT get_Footer(BSTR* pVal) override;
    HRESULT get_Title(BSTR* pVal) override;
    HRESULT get_HoldF(VARIANT_BOOL* pVal) override;
    HRESULT get_HoldT(VARIANT_BOOL* pVal) override;
    HRESULT UpdateXMinMax(double* uXmin, double* uXmax) override;
    HRESULT UpdateYMinMax(double* uYmin, double* uYmax) override;
    HRESULT ComputeLeftInc(double* pVal) override;
    HRESULT ComputeBottomInc(double* pVal) override;
    HRESULT UdateMode(SHORT* uXMode, SHORT* uYMode) override;
    HRESULT UdateBkSubtract(SHORT* uBakSub) override;
    HRESULT UpdateTitles(BSTR* uTitle, BSTR* uFooter, VARIANT_BOOL* uHoldT,
                         VARIANT_BOOL* uHoldF) override;
    HRESULT UpdateRegistry() override;

private:
    DynamicPref m_pref;
};
