// What the subtraction modes (background "SB", satellite "ST") share: a tool kit made on entering
// and released on leaving, and the pointer rules of the marking modes on the one shared drag link
// (caption drags, a new link drawn from the curve, its ends and nib dragged, a click inside a
// peak's range selecting that peak, a release over a peak's caption showing it in the element
// list). Those rules are MarkingMode's, run with SubtractionMarking; SubtractionMode routes the
// chart's mouse events to them through the tool kit's marker hooks.
//
// The tool kit is made by class name ("ToolKit") and reached late-bound; when the library makes
// none, the mode runs without it: every step on the tool kit is skipped.
#pragma once

#include "Viewer/GraphChart.h"
#include "Viewer/modes/MarkingMode.h"
#include "Viewer/modes/ModeObject.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <exception>

namespace viewer {

// What tells the subtraction modes apart.
struct SubtractionKind {
    const char* code; // the tool kit's Gmode
    // PopDualMode keeps the menu it is given and hands it to the tool kit; else it answers none.
    bool keepsPopup;
    // The right button opens the view's popSetSpecs while the view has a current dataset.
    bool popupOnRightButton;
};

inline constexpr SubtractionKind BackgroundSubtraction{"SB", true, true};

// The marking rules as the subtraction modes run them: the stored count for the curve test, the
// link's type kept, no end marks touched, the list bound to the mode by each mark and selection,
// no element line markers, and the dataset's XShift alone for the nib and the selection.
inline constexpr MarkingKind SubtractionMarking{.word = "Peak",
                                                .displayedCurve = false,
                                                .linkTypeFromList = false,
                                                .clearsEndMarks = false,
                                                .rebindsList = true,
                                                .holderRoutesEvents = true,
                                                .selectionMarkers = false,
                                                .xShiftOnly = true};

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
    // A new tool kit given the chart, the view, the pop-up menu (when the kind keeps it), the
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

    const SubtractionKind& m_kind;
    MarkingMode m_marking;
    com::ComPtr<IDispatch> m_toolKit;
    com::ComPtr<IDispatch> m_popup;
    GraphChart m_chart;
    // After m_chart: dropped while its chart still lives.
    chart::Subscription m_mouseDown;
    chart::Subscription m_mouseMove;
    chart::Subscription m_mouseUp;
};

// Shows a failure of entering or leaving a tool mode: its description followed by "= " and its
// number, titled with the operation's name, with an exclamation icon.
void ShowToolModeError(const std::exception& error, const char* title);

// The automation members the subtraction modes share, over their own dispatch interface.
template <typename Default, const com::CoclassInfo& Coclass>
class SubtractionModeObject : public ModeObject<Default, Coclass, SubtractionMode> {
    using Base = ModeObject<Default, Coclass, SubtractionMode>;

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
        try {
            return body();
        } catch (const std::exception& e) {
            ShowToolModeError(e, title);
            return false;
        }
    }
};

} // namespace viewer
