// The automation members every mode class shares, over its own dispatch interface and the mode
// rules it holds (MarkingMode, SubtractionMode): the chart, view and document it is given, the
// selected peak, the element list's reset and the drag link.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "platform/com/ComPtr.h"

namespace viewer {

// A peak given through CurrentPeak: null for none, "Type mismatch" (13) for an object that is
// no peak.
com::ComPtr<IPeak> PeakOf(IDispatch* object);

template <typename Default, const com::CoclassInfo& Coclass, typename Mode>
class ModeObject : public TServerObject<Default, Coclass> {
    using Base = TServerObject<Default, Coclass>;

public:
    HRESULT put_ChartObj(IDispatch* newVal) override {
        return run([&] { m_mode.setChart(newVal); });
    }
    HRESULT put_ViewCtl(IDispatch* newVal) override {
        m_mode.setView(newVal);
        return S_OK;
    }
    HRESULT get_SpecDoc(IDispatch** pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = com::ComPtr<IDispatch>(m_mode.document().get()).detach();
        return S_OK;
    }
    HRESULT put_SpecDoc(IDispatch* newVal) override {
        return run([&] { m_mode.setDocument(newVal); });
    }
    HRESULT get_CurrentPeak(IDispatch** pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = com::ComPtr<IDispatch>(m_mode.CurrentPeak().get()).detach();
        return S_OK;
    }
    HRESULT put_CurrentPeak(IDispatch* newVal) override {
        return run([&] { m_mode.setCurrentPeak(PeakOf(newVal).get()); });
    }
    HRESULT ResetElementList(VARIANT* pVal) override {
        if (pVal)
            VariantInit(pVal);
        return run([&] { m_mode.ResetElementList(); });
    }
    HRESULT get_MarkLink(IDispatch** pVal) override {
        return Base::guarded([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = m_mode.MarkLink().detach();
            return S_OK;
        });
    }

protected:
    // A member's body at the boundary, answering S_OK when it ends normally.
    template <typename F> static HRESULT run(F&& body) {
        return Base::guarded([&] {
            body();
            return S_OK;
        });
    }

    template <typename Kind>
    explicit ModeObject(const Kind& kind) : m_mode(kind, static_cast<Default*>(this)) {}

    Mode m_mode;
};

} // namespace viewer
