#include "Viewer/prefs/DynamicPrefObject.h"

#include "platform/com/Bstr.h"

#include <new>
#include <string>

namespace {

template <typename T> HRESULT give(T* out, const T& value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

HRESULT giveFlag(VARIANT_BOOL* out, bool value) {
    return give(out, toVariantBool(value));
}

HRESULT giveText(BSTR* out, const std::string& value) {
    if (!out)
        return E_POINTER;
    try {
        *out = com::Bstr(value).detach();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

HRESULT DynamicPrefObject::put_XInc(double newVal) {
    m_pref.setXInc(newVal);
    return S_OK;
}

HRESULT DynamicPrefObject::put_YInc(double newVal) {
    m_pref.setYInc(newVal);
    return S_OK;
}

HRESULT DynamicPrefObject::put_XMode(SHORT newVal) {
    m_pref.setXMode(newVal);
    return S_OK;
}

HRESULT DynamicPrefObject::put_YMode(SHORT newVal) {
    m_pref.setYMode(newVal);
    return S_OK;
}

HRESULT DynamicPrefObject::put_BackGdSub(VARIANT_BOOL newVal) {
    m_pref.setBackGdSub(newVal != VARIANT_FALSE);
    return S_OK;
}

HRESULT DynamicPrefObject::put_Color(BSTR newVal) {
    return guarded([&] {
        m_pref.setColor(com::toUtf8(newVal));
        return S_OK;
    });
}

HRESULT DynamicPrefObject::put_Footer(BSTR newVal) {
    return guarded([&] {
        m_pref.setFooter(com::toUtf8(newVal));
        return S_OK;
    });
}

HRESULT DynamicPrefObject::put_Title(BSTR newVal) {
    return guarded([&] {
        m_pref.setTitle(com::toUtf8(newVal));
        return S_OK;
    });
}

HRESULT DynamicPrefObject::put_HoldF(VARIANT_BOOL newVal) {
    m_pref.setHoldF(newVal != VARIANT_FALSE);
    return S_OK;
}

HRESULT DynamicPrefObject::put_HoldT(VARIANT_BOOL newVal) {
    m_pref.setHoldT(newVal != VARIANT_FALSE);
    return S_OK;
}

HRESULT DynamicPrefObject::get_xmin(double* pVal) {
    return give(pVal, m_pref.xmin());
}

HRESULT DynamicPrefObject::get_YMin(double* pVal) {
    return give(pVal, m_pref.YMin());
}

HRESULT DynamicPrefObject::get_XMax(double* pVal) {
    return give(pVal, m_pref.XMax());
}

HRESULT DynamicPrefObject::get_YMax(double* pVal) {
    return give(pVal, m_pref.YMax());
}

HRESULT DynamicPrefObject::get_XInc(double* pVal) {
    return give(pVal, m_pref.XInc());
}

HRESULT DynamicPrefObject::get_YInc(double* pVal) {
    return give(pVal, m_pref.YInc());
}

HRESULT DynamicPrefObject::get_XMode(SHORT* pVal) {
    return give(pVal, m_pref.XMode());
}

HRESULT DynamicPrefObject::get_YMode(SHORT* pVal) {
    return give(pVal, m_pref.YMode());
}

HRESULT DynamicPrefObject::get_BackGdSub(VARIANT_BOOL* pVal) {
    return giveFlag(pVal, m_pref.BackGdSub());
}

HRESULT DynamicPrefObject::get_Color(BSTR* pVal) {
    return giveText(pVal, m_pref.Color());
}

HRESULT DynamicPrefObject::get_Footer(BSTR* pVal) {
    return giveText(pVal, m_pref.Footer());
}

HRESULT DynamicPrefObject::get_Title(BSTR* pVal) {
    return giveText(pVal, m_pref.Title());
}

HRESULT DynamicPrefObject::get_HoldF(VARIANT_BOOL* pVal) {
    return giveFlag(pVal, m_pref.HoldF());
}

HRESULT DynamicPrefObject::get_HoldT(VARIANT_BOOL* pVal) {
    return giveFlag(pVal, m_pref.HoldT());
}

HRESULT DynamicPrefObject::UpdateXMinMax(double* uXmin, double* uXmax) {
    if (!uXmin || !uXmax)
        return E_POINTER;
    m_pref.UpdateXMinMax(*uXmin, *uXmax);
    return S_OK;
}

HRESULT DynamicPrefObject::UpdateYMinMax(double* uYmin, double* uYmax) {
    if (!uYmin || !uYmax)
        return E_POINTER;
    m_pref.UpdateYMinMax(*uYmin, *uYmax);
    return S_OK;
}

HRESULT DynamicPrefObject::ComputeLeftInc(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_pref.ComputeLeftInc();
    return S_OK;
}

HRESULT DynamicPrefObject::ComputeBottomInc(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_pref.ComputeBottomInc();
    return S_OK;
}

HRESULT DynamicPrefObject::UdateMode(SHORT* uXMode, SHORT* uYMode) {
    if (!uXMode || !uYMode)
        return E_POINTER;
    m_pref.UdateMode(*uXMode, *uYMode);
    return S_OK;
}

HRESULT DynamicPrefObject::UdateBkSubtract(SHORT* uBakSub) {
    if (!uBakSub)
        return E_POINTER;
    m_pref.UdateBkSubtract(*uBakSub);
    return S_OK;
}

HRESULT DynamicPrefObject::UpdateTitles(BSTR* uTitle, BSTR* uFooter, VARIANT_BOOL* uHoldT,
                                        VARIANT_BOOL* uHoldF) {
    if (!uTitle || !uFooter || !uHoldT || !uHoldF)
        return E_POINTER;
    return guarded([&] {
        m_pref.UpdateTitles(com::toUtf8(*uTitle), com::toUtf8(*uFooter), *uHoldT != VARIANT_FALSE,
                            *uHoldF != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT DynamicPrefObject::UpdateRegistry() {
    return guarded([&] {
        m_pref.UpdateRegistry();
        return S_OK;
    });
}
