// Zoom mode (ZoomMode, code "Z"), the view's default mode: the chart zooms and scrolls with the
// mouse by itself, and the mode adds what the user does with the chart's text annotations (hover,
// drag, properties), new texts for the current spectrum or the document (the tool bar's text
// tools, handled in every mode once the dispatcher gave the tool bar), the tracker keys, keyboard
// marking with the shared drag link and Shift/Ctrl+Up/Down for the document panel's scan list.
// The dispatcher enters it with setZoom and leaves it with unSetZoom.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace viewer {

class ZoomMode : public TServerObject<_ZoomMode, COCLASS_ZoomMode> {
public:
    // _ZoomMode
    HRESULT get_SpecDoc(IDispatch** pVal) override;
    HRESULT put_SpecDoc(IDispatch* newVal) override;
    HRESULT put_ChartObj(IDispatch* newVal) override;
    HRESULT put_ActiveBar(IDispatch* newVal) override;
    HRESULT put_ViewCtl(IDispatch* newVal) override;
    HRESULT unSetZoom() override;
    HRESULT setZoom() override;
    HRESULT ZoomProcess(IDispatch* tool) override;
    HRESULT get_MarkLink(IDispatch** pVal) override;
    HRESULT Keydown(SHORT* keycode, SHORT* Shift) override;
    HRESULT KeyUp(SHORT* keycode, SHORT* Shift) override;

    // The chart's events with the pixels and the values of the bottom (BE) and left (counts)
    // axes there; the chart's own events reach them while the mode holds the chart.
    void GraphMouseDown(int32_t button, double be, double counts);
    void GraphMouseMove(int16_t x, int16_t y, double be, double counts);
    void GraphMouseUp(int32_t button, double be, double counts);
    void GSControl_OnClickSeries(int32_t button);

private:
    enum class Step { Left, Right };

    void bindChart(IDispatch* control);
    void bindToolBar(IDispatch* bar);
    void unloadForms() const;
    void processTool(IDispatch* tool);
    void closeTextBand();
    void textToSpectrum();
    void textToGraph();
    void keyDown(int16_t& keycode, int16_t& shift);
    void stepSequence(Step direction);
    void showPopup() const;
    void clearElementList(bool launch);

    // The shared drag link, taken and bound to the view, the chart and the current spectrum when
    // the mode has none yet.
    IDispatch* link();
    // The mode's document: while the mode is current, the view's, which the view replaces when it
    // loads or clears a document after the mode was entered.
    IEDoc* document();
    com::ComPtr<IDispatch> view() const; // 91 once the view has gone
    com::ComPtr<IDispatch> tracker() const;
    void stepTracker(Step direction) const;
    // The tracker's energy and counts.
    std::pair<double, double> trackerPosition() const;
    void moveSelectedEnd(std::pair<double, double> to) const;
    void repaint() const;
    // The text's annotation is reached no longer from its parent.
    static bool isDetached(IDispatch* text);

    com::WeakRef<IDispatch> m_viewer;
    com::ComPtr<IDispatch> DocBar;
    com::ComPtr<IEDoc> SpecDoc;
    com::ComPtr<IDispatch> MarkLink;
    com::ComPtr<IDispatch> HotText;
    int16_t HotPart = 0;
    bool OverText = false;
    bool Dragging = false;
    GraphChart GSControl;
    std::vector<chart::Subscription> m_chartEvents; // after GSControl: dropped while it lives
    com::ComPtr<com::EventSink> m_barSink;
    com::Connection m_barClicks;
};

} // namespace viewer
