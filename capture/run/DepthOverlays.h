// The overlays of the capture program's depth-profile spectra: BackGround draws a composition
// group's background and composite curves, PeakObj a peak's envelope, on the spectrum view's
// chart. The depth profile runner makes them and hangs them on the group's and the peak's
// ObjectRef; from then on the view drives them by member name (DataUpdate after each redraw,
// visible, grapharray, the members it clears when it removes a group). A series is known by the
// title it was given from the view's running counter; only a series found under that title is
// ever taken off the chart. The model objects and the view are held weakly (they hold these
// objects), the chart and the series strongly. User-interface thread only.
#pragma once

#include "capture/run/interfaces/CaptureOverlays.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Object.h"
#include "platform/com/WeakRef.h"

#include <optional>
#include <string>

namespace capture::run {

com::ModuleLock& overlaysLock();

// A series member (lseries, tlseries): the series object of the chart control and its title.
struct OverlaySeries {
    com::ComPtr<IDispatch> series;
    std::string title;
    bool set() const { return bool(series); }
    void clear() {
        series = nullptr;
        title.clear();
    }
};

class BackGround : public com::ObjectRoot, public com::DispatchImpl<_CaptureBackGround> {
public:
    using Interfaces = com::InterfaceList<_CaptureBackGround>;
    static com::ModuleLock& moduleLock() { return overlaysLock(); }
    static com::ComPtr<IDispatch> create();
    // Release: both series taken off the chart (each only when it is still there).
    void FinalRelease();

    HRESULT get_BackGrnd(IDispatch** pVal) override;
    HRESULT put_BackGrnd(IDispatch* newVal) override;
    HRESULT get_gsc(IDispatch** pVal) override;
    HRESULT put_gsc(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_lseries(IDispatch** pVal) override;
    HRESULT put_lseries(IDispatch* newVal) override;
    HRESULT get_tlseries(IDispatch** pVal) override;
    HRESULT put_tlseries(IDispatch* newVal) override;
    HRESULT get_composit(VARIANT_BOOL* pVal) override;
    HRESULT put_composit(VARIANT_BOOL newVal) override;
    HRESULT get_grapharray(SHORT* pVal) override;
    HRESULT get_graphtarray(SHORT* pVal) override;
    // Draws or refreshes both curves; ends quietly at the first failure (0 always).
    HRESULT DataUpdate(IDispatch** cg, SHORT* pVal) override;
    HRESULT get_visible(VARIANT_BOOL* pVal) override;
    HRESULT put_visible(VARIANT_BOOL newVal) override;

private:
    void update(IDispatch* group);
    void drawCurve(OverlaySeries& member, IDispatch* group, IDispatch* spectrum, const char* values,
                   bool composite);

    com::WeakRef<IDispatch> m_backGrnd;
    com::WeakRef<IDispatch> m_gsc;
    com::ComPtr<IDispatch> m_chart;
    OverlaySeries m_lseries;
    OverlaySeries m_tlseries;
    bool m_composit = false;
    com::WeakRef<IDispatch> m_spectrum; // the group's Parent at the last DataUpdate
};

class PeakObj : public com::ObjectRoot, public com::DispatchImpl<_CapturePeakObj> {
public:
    using Interfaces = com::InterfaceList<_CapturePeakObj>;
    static com::ModuleLock& moduleLock() { return overlaysLock(); }
    static com::ComPtr<IDispatch> create();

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
    // Draws or refreshes the envelope of a fitted peak; failures reach the caller.
    HRESULT DataUpdate(IDispatch** cg, IDispatch** pk) override;
    HRESULT get_visible(VARIANT_BOOL* pVal) override;
    HRESULT put_visible(VARIANT_BOOL newVal) override;

private:
    void update(IDispatch* group, IDispatch* peak);

    com::WeakRef<IDispatch> m_pk;
    com::WeakRef<IDispatch> m_spec;
    com::ComPtr<IDispatch> m_chart;
    com::WeakRef<IDispatch> m_cdoc;
    com::WeakRef<IDispatch> m_gsc;
    OverlaySeries m_lseries;
};

// The position of the chart's series that has the title (exact comparison), none when no
// series has it or the chart is missing; grapharray reads a none as 0.
std::optional<LONG> OverlaySeriesIndex(IDispatch* chart, const OverlaySeries& member);

} // namespace capture::run
