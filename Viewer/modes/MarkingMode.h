// The marking modes of the view: area mode ("A") and peak mode ("P"). The user marks an energy
// region of the current spectrum with the one shared drag link (its ends and nib dragged with the
// mouse or stepped with Shift and the arrow keys), selects an area or peak by clicking inside a
// composition group's range or releasing over a peak's caption, drags captions and opens their
// properties. The element list shows the selection; its Measure measures the region (area mode)
// or fits peaks over it (peak mode).
//
// MarkingMode holds the pointer state and the rules; a MarkingKind says what peak mode does
// otherwise. The handlers take data coordinates (and the pixels where a rule compares pixels), so
// the rules run on synthetic events; the chart's own events reach them through the subscriptions
// made while the mode holds the chart. MarkingModeObject is the automation face both mode classes
// share (AreaMode.h, PeakMode.h).
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/modes/ModeObject.h"
#include "platform/chart/EventList.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <memory>
#include <string>

namespace viewer {

class ElementList;

// What tells the two marking modes apart.
struct MarkingKind {
    const char* word; // the element list's kind for Measure: "Area" or "Peak"
    // The curve test of a mouse down uses the displayed count (TDPoint), else the stored one.
    bool displayedCurve;
    // A new mark and a link taken while hovering get the list's background option; else the
    // link keeps its type (2 after a reset).
    bool linkTypeFromList;
    // A click that selects nothing removes the unmeasured end marks at the link's ends.
    bool clearsEndMarks;
    // Starting a mark, selecting, resetting and a series click bind the list to the mode again;
    // a release over a caption binds it to the view instead.
    bool rebindsList;
    // The holder routes the chart's mouse events to the handlers; setChart only binds the chart.
    bool holderRoutesEvents = false;
    // A selection shows the element line markers of its peak.
    bool selectionMarkers = true;
    // The nib's pixel and the list's energy of a selected peak take the dataset's XShift alone
    // (else its BEShift, and XShift too for the nib).
    bool xShiftOnly = false;
    // A group's background type outside None, Linear and Shirley leaves the list's background
    // option as it is (else the list refuses the type and the selection stops there).
    bool keepsOptionOfUnknownType = false;

    // What the add and subtract spectra modes do otherwise.
    // The mode draws a link of its own ("Dlink", bound to the view, the chart and the current
    // spectrum), kept for the mode's life, instead of the shared one.
    bool ownLink = false;
    // A press inside a group's range selects its peak; else it only shows the peak's markers.
    bool pressSelects = true;
    // A release over a peak's caption shows the peak in the element list; else it only lays the
    // link over the group and shows the markers.
    bool releaseFillsList = true;
    // Starting a mark gives the loaded list the view (gsw) without binding it to the mode.
    bool markGivesListView = false;
};

inline constexpr MarkingKind AreaMarking{"Area", true, true, true, false};
inline constexpr MarkingKind PeakMarking{"Peak", false, false, false, true};

// The pointer state of a marking mode.
struct MarkingPointer {
    com::ComPtr<IDispatch> HotText; // the caption (Gtext) under the mouse
    int16_t HotPart = 0;            // 1 its drag point, 0 the text
    bool OverText = false;
    bool OverLinkEnd = false; // the link's SelectEnd says which end
    bool OverNib = false;
    bool Dragging = false;
    bool DraggingNib = false;
};

class MarkingMode {
public:
    static constexpr const char* ListFormName = "frmelementlist";
    static constexpr const char* NoSelectionCaption = "Element List";
    static constexpr const char* CaptionFormat = "#######.###";
    static constexpr int32_t CurveTolerance = 5; // pixels, vertical, strict
    static constexpr int32_t HoverTolerance = 8; // pixels in X and in Y, strict
    static constexpr int16_t PeakParentType = 2;

    // owner: the mode's automation object, handed to the element list as its LauchObj.
    MarkingMode(const MarkingKind& kind, IDispatch* owner);
    MarkingMode(const MarkingMode&) = delete;
    MarkingMode& operator=(const MarkingMode&) = delete;
    ~MarkingMode();

    const MarkingKind& kind() const { return m_kind; }

    // ---- what the dispatcher gives
    // Binds the chart's mouse and series-click events to the mode; null unbinds them.
    void setChart(IDispatch* control);
    com::ComPtr<IDispatch> chartControl() const { return m_chart.control(); }
    void setView(IDispatch* view) { m_view.reset(view); }
    com::ComPtr<IDispatch> view() const { return m_view.get(); }
    void setToolBar(IDispatch* bar) { m_toolBar = bar; }
    com::ComPtr<IDispatch> toolBar() const { return m_toolBar; }
    void setDocument(IDispatch* doc);
    com::ComPtr<IEDoc> document() const { return m_SpecDoc; }
    std::string Mmode;

    // ---- steps of entering and leaving
    // SpecDoc = the view's cdoc; false when the view has none.
    bool takeDocument();
    // The element list's spectrumChange reaches the view's el_spectrumChange until unbindList.
    void bindList();
    void unbindList();
    // The list placed at the view's Doctop and Docleft.
    void placeList() const;
    void launchList() const; // the list's LauchObj = the mode
    // The list's Spectrum with the view's current spectrum, the view and the kind's word.
    void openList() const;
    // The shared link when the mode has none; bound to the chart, the view and its current
    // spectrum when bound; typed from the list's background option when typed.
    void takeLink(bool bound, bool typed);
    com::ComPtr<IDispatch> link() const { return m_link; }
    void resetLink() const; // when the mode has a link
    // Forgets the selected peak and the link (the shared link lives on).
    void dropMarks();
    // The element line markers on show (ActiveDataMark) detached from the chart and dropped.
    void stopActiveMarkers() const;

    // ---- the mode protocol
    com::ComPtr<IPeak> CurrentPeak() const { return m_CurrentPeak; }
    // Selects the area or peak: the link on its group's ends, the list on the peak.
    void setCurrentPeak(IPeak* pk);
    void ResetElementList();
    com::ComPtr<IDispatch> MarkLink();
    void Keydown(int16_t& keycode, int16_t& shift);
    void KeyUp(int16_t keycode, int16_t shift);

    // ---- the chart's events, in data coordinates (BE, counts) and pixels
    void GraphMouseDown(int32_t button, double X, double Y, double xval, double yval);
    void GraphMouseMove(int16_t X, int16_t Y, double xval, double yval);
    void GraphMouseUp(int32_t button, double X, double Y, double xval, double yval);
    void GSControl_OnClickSeries(int32_t series, int32_t valueIndex, int32_t button, int32_t shift,
                                 int32_t x, int32_t y);
    void el_spectrumChange(ISpectrumDataset* spectrum) const;

    // Moves the selected end (or starts a mark) one tracker step "LEFT" or "RIGHT".
    void StepEndMark(const std::string& direction);
    // The list's background option: 0, 1, 2, or -1 for none; 0 after a reported failure.
    int16_t SetBkGrnd() const;

    const MarkingPointer& pointer() const { return m_pointer; }
    void repaint() const;

private:
    // Rules of the gestures.
    void hoverTest(int16_t X, int16_t Y);
    bool hoverEnds(int16_t X, int16_t Y);
    void hoverNib(int16_t X, int16_t Y);
    void dragStep(int16_t X, int16_t Y, double xval, double yval);
    void pressOnSpectrum(double Y, double xval);
    void startMark();
    bool selectAreaAt(double xval);
    void selectNothing();
    void releaseOverCaption();
    // The caption's peak shown in the element list, the link typed from its group.
    void showCaptionPeak(IPeak& pk, ICompositionGroup& group);
    void showPopup();

    // The link on a group's ends, read from a spectrum's series (taken or reset first).
    void placeLinkOn(ICompositionGroup& group, const chart::Series& series);
    // The list on a peak: option, lines of its energy, peak.
    void fillList(IPeak& pk, ICompositionGroup& group, bool xShift = false) const;
    // The list's background option of the group's type (SetMtype).
    void selectBackgroundOption(int16_t type) const;
    // The list's caption and anot from the peak's first annotation; false without one.
    bool captionFromAnnotation(IPeak& pk) const;
    void showAtomMarkers(IPeak& pk) const;
    void clearSelection() const;
    bool listLoaded() const;

    com::ComPtr<ISpectrumDataset> currentSpectrum() const;
    const chart::Series& seriesOf(ISpectrumDataset* spectrum) const;
    com::ComPtr<IDispatch> tracker() const;
    void zoom(bool enable) const;
    void setCursor(int32_t cursor) const;
    void setScrolling(int32_t mode) const;

    const MarkingKind& m_kind;
    IDispatch* m_owner; // not owned: the automation object that holds this
    com::WeakRef<IDispatch> m_view;
    com::ComPtr<IDispatch> m_toolBar;
    com::ComPtr<IEDoc> m_SpecDoc;
    com::ComPtr<IDispatch> m_link;
    com::ComPtr<IPeak> m_CurrentPeak;
    MarkingPointer m_pointer;
    std::shared_ptr<ElementList> m_boundList; // kept while its event is bound
    chart::Subscription m_listEvents;
    GraphChart m_chart;
    // After m_chart: dropped while its chart still lives.
    chart::Subscription m_mouseDown;
    chart::Subscription m_mouseMove;
    chart::Subscription m_mouseUp;
    chart::Subscription m_clickSeries;
};

// The automation members both marking modes share, over their own dispatch interface.
template <typename Default, const com::CoclassInfo& Coclass>
class MarkingModeObject : public ModeObject<Default, Coclass, MarkingMode> {
    using Base = ModeObject<Default, Coclass, MarkingMode>;

public:
    HRESULT put_ActiveBar(IDispatch* newVal) override {
        this->m_mode.setToolBar(newVal);
        return S_OK;
    }
    HRESULT put_Mmode(BSTR newVal) override {
        this->m_mode.Mmode = com::toUtf8(newVal);
        return S_OK;
    }
    HRESULT get_Mmode(BSTR* pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = com::Bstr(this->m_mode.Mmode).detach();
        return S_OK;
    }
    HRESULT Keydown(SHORT* keycode, SHORT* Shift) override {
        return onKey(keycode, Shift, &MarkingMode::Keydown);
    }
    HRESULT KeyUp(SHORT* keycode, SHORT* Shift) override {
        return onKey(keycode, Shift, &MarkingMode::KeyUp);
    }

    MarkingMode& marking() { return this->m_mode; }

protected:
    using Base::Base;

    template <typename Handler> HRESULT onKey(SHORT* keycode, SHORT* Shift, Handler handler) {
        if (!keycode || !Shift)
            return E_POINTER;
        return Base::run([&] { (this->m_mode.*handler)(*keycode, *Shift); });
    }
};

} // namespace viewer
