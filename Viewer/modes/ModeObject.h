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

// The members every mode's interface has: the chart, view and document it is given and the
// selected peak's get.
template <typename Default, const com::CoclassInfo& Coclass, typename Mode>
class ModeObjectCore : public TServerObject<Default, Coclass> {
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

protected:
    // A member's body at the boundary, answering S_OK when it ends normally.
    template <typename F> static HRESULT run(F&& body) {
        return Base::guarded([&] {
            body();
            return S_OK;
        });
    }

    // The element list's reset, for the interfaces that have it.
    HRESULT resetElementList(VARIANT* pVal) {
        if (pVal)
            VariantInit(pVal);
        return run([&] { m_mode.ResetElementList(); });
    }

    template <typename Kind>
    explicit ModeObjectCore(const Kind& kind) : m_mode(kind, static_cast<Default*>(this)) {}

    Mode m_mode;
};

// With the selected peak's let, the element list's reset and the drag link.
template <typename Default, const com::CoclassInfo& Coclass, typename Mode>
class ModeObject : public ModeObjectCore<Default, Coclass, Mode> {
    using Base = ModeObjectCore<Default, Coclass, Mode>;

public:
    HRESULT put_CurrentPeak(IDispatch* newVal) override {
        return run([&] { m_mode.setCurrentPeak(PeakOf(newVal).get()); });
    }
    HRESULT ResetElementList(VARIANT* pVal) override { return Base::resetElementList(pVal); }
    HRESULT get_MarkLink(IDispatch** pVal) override {
        return Base::guarded([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = m_mode.MarkLink().detach();
            return S_OK;
        });
    }

protected:
    using Base::Base;
    using Base::m_mode;
    using Base::run;
};

} // namespace viewer
