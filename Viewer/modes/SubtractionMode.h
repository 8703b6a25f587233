// What the tool modes that work on the current dataset alone share (background subtraction "SB",
// satellite subtraction "ST", integrate "IS", differentiate "DS", smooth "S"): a tool kit made on
// entering and released on leaving, the "Tool Parameters" form of the tools that have one, and
// the pointer rules of the marking modes on the one shared drag link (caption drags, a new link
// drawn from the curve, its ends and nib dragged, a click inside a peak's range, a release over a
// peak's caption). Those rules are MarkingMode's, run with the kind's MarkingKind; SubtractionMode
// routes the chart's mouse events to them through the tool kit's marker hooks.
//
// The tool kit is made by class name ("ToolKit") and reached late-bound; when the library makes
// none, the mode runs without it: every step on the tool kit is skipped.
#pragma once

#include "Viewer/graph/GraphChart.h"
#include "Viewer/modes/MarkingMode.h"
#include "Viewer/modes/ModeObject.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace viewer {

// The marking rules as the subtraction modes run them: the stored count for the curve test, the
// link's type kept, no end marks touched, the list bound to the mode by each mark and selection,
// no element line markers, the dataset's XShift alone for the nib and the selection, and the
// list's background option kept for a type it does not have.
inline constexpr MarkingKind SubtractionMarking{.word = "Peak",
                                                .displayedCurve = false,
                                                .linkTypeFromList = false,
                                                .clearsEndMarks = false,
                                                .rebindsList = true,
                                                .holderRoutesEvents = true,
                                                .selectionMarkers = false,
                                                .xShiftOnly = true,
                                                .keepsOptionOfUnknownType = true};

// What tells these modes apart.
struct SubtractionKind {
    const char* code; // the tool kit's Gmode and the form's mode
    // PopDualMode keeps the menu it is given; else it answers none.
    bool keepsPopup;
    // The right button opens the view's popSetSpecs while the view has a current dataset.
    bool popupOnRightButton;
    // The kept menu is handed to the tool kit.
    bool popupToToolKit = false;
    const MarkingKind* marking = &SubtractionMarking;
    // A tool kit's marker hook that answers True takes the mouse event.
    bool hooksTakeEvents = false;
    // A left press reaches the tool kit's hook alone.
    bool pressToToolKitOnly = false;
    // The titles of the failures of entering and leaving (the tools with the form).
    const char* enterTitle = "";
    const char* leaveTitle = "";
    // A marker hook that fails on a move or a press takes the event as a True answer would.
    bool failingHookTakes = false;
};

inline constexpr SubtractionKind BackgroundSubtraction{
    .code = "SB", .keepsPopup = true, .popupOnRightButton = true, .popupToToolKit = true};
inline constexpr SubtractionKind SatelliteSubtraction{.code = "ST",
                                                      .keepsPopup = false,
                                                      .popupOnRightButton = false,
                                                      .enterTitle = "SetSubSatellite()",
                                                      .leaveTitle = "UnSetSubSatellite()"};

class SubtractionMode {
public:
    static constexpr const char* ToolKitClass = "ToolKit";
    static constexpr const char* ListFormName = "frmElementList";

    // owner: the mode's automation object, handed to the element list as its LauchObj.
    SubtractionMode(const SubtractionKind& kind, IDispatch* owner);
    SubtractionMode(const SubtractionMode&) = delete;
    SubtractionMode& operator=(const SubtractionMode&) = delete;
    ~SubtractionMode();

    const SubtractionKind& kind() const { return m_kind; }

    // ---- what the dispatcher gives
    // Binds the chart's mouse events to the mode; null unbinds them.
    void setChart(IDispatch* control);
    com::ComPtr<IDispatch> chartControl() const { return m_chart.control(); }
    void setView(IDispatch* view) { m_marking.setView(view); }
    com::ComPtr<IDispatch> view() const { return m_marking.view(); }
    void setDocument(IDispatch* doc) { m_marking.setDocument(doc); }
    com::ComPtr<IEDoc> document() const { return m_marking.document(); }
    void setPopup(IDispatch* menu);
    com::ComPtr<IDispatch> popup() const { return m_popup; }

    // ---- steps of entering and leaving
    bool hasCurrentDataset() const;
    // A new tool kit given the chart, the view, the pop-up menu (when the kind hands it on), the
    // document and the kind's code.
    void makeToolKit();
    // The tool kit's Datalink = MarkLink.
    void linkToolKit();
    void releaseToolKit() { m_toolKit = nullptr; }
    com::ComPtr<IDispatch> toolKit() const { return m_toolKit; }
    // Switches the chart's zoom; nothing without a chart.
    void zoom(bool enable) const;
    // Unloads the element list when it is loaded, without sending the view to zoom mode.
    static void unloadList();
    // Forgets the selected peak and the link, and unbinds the list's event.
    void dropMarks();

    // ---- the tools with the "Tool Parameters" form
    // Nothing and false without a current dataset. Else a new tool kit, the zoom off, the form
    // set up for the kind's code (newsetup), then by shoFrm: 0 the tool run at once with the
    // form hidden, 1 the form shown with "&Do It" bound to the tool, 2 the form hidden.
    bool enterTool(int16_t shoFrm, bool newsetup);
    // The zoom off and the form set up and shown by shoFrm, as enterTool does after making the
    // tool kit.
    void openToolForm(int16_t shoFrm, bool newsetup);
    // The form unloaded without sending the view to zoom mode, the zoom on, "&Do It" and the
    // tool kit released. The marks stay.
    void leaveTool();
    // Runs the tool kit's Execute; nothing without a tool kit.
    void Execute() const;

    // ---- the mode's members
    // Binds the (loaded, not shown) element list to the mode and the current dataset; the shared
    // link taken and typed from the list when the mode has none. Nothing without a document.
    void SetPeak();
    void UnSetPeak() const { m_marking.resetLink(); }
    void Keydown(int16_t& keycode, int16_t& shift) const;
    com::ComPtr<IPeak> CurrentPeak() const { return m_marking.CurrentPeak(); }
    void setCurrentPeak(IPeak* pk) { m_marking.setCurrentPeak(pk); }
    void ResetElementList() { m_marking.ResetElementList(); }
    com::ComPtr<IDispatch> MarkLink() { return m_marking.MarkLink(); }

    // ---- the chart's events: pixels, then data coordinates (BE, counts)
    void GSControl_OnMouseDown(int32_t button, int32_t X, int32_t Y);
    void GSControl_OnMouseMove(int32_t X, int32_t Y);
    void GSControl_OnMouseUp(int32_t button, int32_t X, int32_t Y);
    void GraphMouseDown(int32_t button, double X, double Y, double xval, double yval);
    void GraphMouseMove(int16_t X, int16_t Y, double xval, double yval);
    void GraphMouseUp(int32_t button, double X, double Y, double xval, double yval);

    MarkingMode& marking() { return m_marking; }
    const MarkingMode& marking() const { return m_marking; }

private:
    // Takes the shared link bound to the view, the chart and the current dataset; a failure is
    // shown ("SetUpDragLink()").
    void SetUpDragLink();
    void showPopup(int32_t X, int32_t Y) const;
    // Calls a marker hook of the tool kit; true when its answer takes the mouse event.
    template <typename... A> bool toolKitTakes(const char* hook, A... args) const;

    const SubtractionKind& m_kind;
    MarkingMode m_marking;
    com::ComPtr<IDispatch> m_toolKit;
    com::ComPtr<IDispatch> m_popup;
    GraphChart m_chart;
    // After m_chart: dropped while its chart still lives.
    chart::Subscription m_mouseDown;
    chart::Subscription m_mouseMove;
    chart::Subscription m_mouseUp;
    chart::Subscription m_execute; // "&Do It" while the form is shown for this mode
};

// Shows a failure of entering or leaving a tool mode: its description followed by "= " and its
// number, titled with the operation's name, with an exclamation icon.
void ShowToolModeError(const std::exception& error, const char* title);

// A failure of an enter or leave member shown (ShowToolModeError) and trapped; false then.
template <typename F> bool TrappedToolStep(const char* title, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ShowToolModeError(e, title);
        return false;
    }
}

// The enter and leave members of the tools with the form: enterTool and leaveTool, their
// failures shown under the kind's titles.
HRESULT EnterToolMode(SubtractionMode& mode, const SHORT* ShoFrm, const VARIANT_BOOL* Newsetup,
                      VARIANT_BOOL* pVal);
HRESULT LeaveToolMode(SubtractionMode& mode);

// The members every tool mode has over its mode object base (ModeObject or ModeObjectCore): the
// pop-up menu it keeps and hands to the tool kit, and the keys passed to the tool kit.
template <typename Base> class ToolKeysObject : public Base {
public:
    HRESULT get_PopDualMode(IDispatch** pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = this->m_mode.popup().detach();
        return S_OK;
    }
    HRESULT put_PopDualMode(IDispatch* newVal) override {
        this->m_mode.setPopup(newVal);
        return S_OK;
    }
    HRESULT Keydown(SHORT* keycode, SHORT* Shift) override {
        if (!keycode || !Shift)
            return E_POINTER;
        return Base::run([&] { this->m_mode.Keydown(*keycode, *Shift); });
    }
    HRESULT KeyUp(SHORT* keycode, SHORT* Shift) override {
        return keycode && Shift ? S_OK : E_POINTER;
    }

protected:
    using Base::Base;
};

// The automation members the subtraction modes share, over their own dispatch interface.
template <typename Default, const com::CoclassInfo& Coclass>
class SubtractionModeObject : public ToolKeysObject<ModeObject<Default, Coclass, SubtractionMode>> {
    using Base = ToolKeysObject<ModeObject<Default, Coclass, SubtractionMode>>;

public:
    HRESULT UnSetPeak() override {
        return Base::run([&] { this->m_mode.UnSetPeak(); });
    }
    HRESULT SetPeak() override {
        return Base::run([&] { this->m_mode.SetPeak(); });
    }

    SubtractionMode& subtraction() { return this->m_mode; }

protected:
    using Base::Base;

    // An enter or leave member: every failure shown (ShowToolModeError) and trapped; false then.
    template <typename F> static bool trapped(const char* title, F&& body) {
        return TrappedToolStep(title, std::forward<F>(body));
    }
};

} // namespace viewer
