// The graph class Tracker: the cursor tracker of the spectrum chart. After every paint of the
// chart it finds the channel of the view's current spectrum under the mouse (or the channel
// stepped to by Right and Left), draws a short vertical cursor line there while CursorVisible
// holds, and raises Track with the energy and the counts drawn. The view control keeps one
// (DocTracker) and raises its Track again as STrack; the interaction modes step it by the
// arrow keys.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/EventList.h"
#include "platform/com/Events.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <optional>

namespace viewer {

class Tracker : public TServerObject<_Tracker, COCLASS_Tracker>,
                public com::ConnectionPointContainerImpl<Tracker, __Tracker> {
public:
    using Interfaces = com::InterfaceList<_Tracker, ISupportErrorInfo, IConnectionPointContainer>;

    // _Tracker
    HRESULT get_GSControl(IDispatch** pVal) override;
    // Binds the chart and runs the paint routine after each of its paints; Nothing unbinds.
    HRESULT put_GSControl(IDispatch* newVal) override;
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_hidx(SHORT* pVal) override;
    HRESULT put_hidx(SHORT newVal) override;
    HRESULT get_CursorVisible(VARIANT_BOOL* pVal) override;
    HRESULT put_CursorVisible(VARIANT_BOOL newVal) override;
    // The energy and the counts drawn at channel hidx of the current spectrum; x and y are left
    // as they are without one.
    HRESULT GetPos(double* x, double* y) override;
    // Step hidx one channel up or down, within the current spectrum, and make the next paint
    // track hidx instead of the mouse. Failures end them quietly.
    HRESULT Right() override;
    HRESULT Left() override;

private:
    // The view's current spectrum with its graph object.
    struct Current {
        com::ComPtr<ISpectrumDataset> spectrum;
        com::ComPtr<IDispatch> graph;
    };

    std::optional<Current> current() const;
    void step(int delta);
    // The paint routine: trapped failures end it with the step flag as it was.
    void afterPaint();
    void track();
    void drawCursor(chart::Chart& chart, double x, double y) const;

    GraphChart m_GSControl;
    chart::Subscription m_afterPaint; // on m_GSControl's chart, which outlives it
    com::WeakRef<IDispatch> m_cdoc;
    int16_t m_hidx = 0;
    bool m_CursorVisible = true;
    bool m_stepped = false; // Right or Left ran since the last paint
};

} // namespace viewer
