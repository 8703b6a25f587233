// The graph class ChartLink: one element series of the view's depth chart (elname and the series
// that draws it) or one etch cycle's spectrum of the depth profile window (elname, spec, cycle).
// Fields only. The series is the chart's own series object, which holds the chart and never the
// view; the spectrum is held weakly, since the document owns it.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <string>

namespace viewer {

class ChartLinkObject : public TServerObject<_ChartLink, COCLASS_ChartLink> {
public:
    // _ChartLink
    HRESULT get_cycle(SHORT* pVal) override;
    HRESULT put_cycle(SHORT newVal) override;
    HRESULT get_elname(BSTR* pVal) override;
    HRESULT put_elname(BSTR newVal) override;
    HRESULT get_series(IDispatch** pVal) override;
    HRESULT put_series(IDispatch* newVal) override;
    // Nothing once the spectrum has gone.
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;

private:
    int16_t m_cycle = 0;
    std::string m_elname;
    com::ComPtr<IDispatch> m_series;
    com::WeakRef<IDispatch> m_spec;
};

} // namespace viewer
