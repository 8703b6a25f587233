// The element list ("Element List", frmElementList): the tool window of the marking modes. For
// the selected area or fitted peak it offers the Scofield lines whose binding-energy window holds
// the peak's energy, one button each; a button assigns its line (ElementListAssign.cpp). It
// shows the chemical shift against the assigned line, edits the spectrum's BE shift, chooses the
// marked area's background, pins the drag link's nib, finds an element's lines, and carries
// Measure (ElementListMeasure.cpp), Apply and Undo (ElementListApply.cpp).
//
// One default instance per library (elementList()). A member that changes the form loads it
// first when it is not loaded, as a form's default instance does; the getters read the state of an
// unloaded form without loading it (a fresh load shows the same). The controls' state is plain data
// that the Qt window (Viewer/forms/ElementListForm) shows and edits; the window calls the control
// events below, and so do the tests. The window shows the model again after each member (and so
// after fields written directly just before, once the current event is handled); an unload
// returns the controls to their design state and keeps the fields (gsw, LauchObj, anot and the
// spectrum). A control event that needs the view (gsw) skips that part while no view is bound.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/modes/LibraryForm.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"

#include <array>
#include <cstdint>
#include <string>

namespace viewer {

// A new peak text stands this share of its count above the curve.
inline constexpr double TextLift = 0.05;

class ElementList : public LibraryForm {
public:
    static constexpr const char* FormName = "frmElementList";
    static constexpr int ButtonCount = 41;

    struct ElementButton {
        std::string Caption = "Done";
        bool Visible = true;
        std::string Tag; // the Scofield row of the line, as text
    };

    ElementList();

    // ---- controls (their design state is in resetToDesign) ----
    std::string Caption;
    int32_t Top = 0; // twips
    int32_t Left = 0;
    int16_t BGck = 2; // the chosen background option: 0 None, 1 Linear, 2 Shirley, -1 none
    std::array<bool, 3> BGckEnabled{true, true, true};
    bool AddThird = false; // "Pin Middle Position"; code sets it through setAddThird
    std::string txtOffset; // the chemical shift
    std::string txtBeShift;
    std::string findTxt;
    bool MeasureBtnEnabled = true;
    bool UndoBtnEnabled = false;
    bool ApplyBtnEnabled = true;
    std::array<ElementButton, ButtonCount> ESelectBtn;
    int32_t ScrollTop = 0; // twips: the scroll box's first shown position (its property 1012)

    // ---- public fields ----
    com::WeakRef<IDispatch> LauchObj; // the mode that opened the form; its MarkLink is the link
    com::ComPtr<IAnnotation> anot;    // the annotation of the selected area or peak
    com::WeakRef<IDispatch> gsw;      // the view control the form works for

    // ---- members ----
    com::ComPtr<IPeak> pk() const;
    void setPk(IPeak* peak);
    double BeShift() const;
    void setBeShift(double shift);
    bool calcOffset();
    com::ComPtr<ISpectrumDataset> spec() const;
    void setSpec(ISpectrumDataset* spectrum);
    void ResetDialog();
    void Spectrum(ISpectrumDataset* spectrum, IDispatch* viewer, const std::string& kind);
    bool ValidSpec();
    bool ClearIDs();
    // The table is the view's scofield (a fields-by-rows array).
    void FillElBtn(double energy, const VARIANT& table);
    void SetMtype(int16_t bgtype);
    bool EnteringAnotherToolMode() const { return m_EnteringAnotherToolMode; }
    void setEnteringAnotherToolMode(bool yn) { m_EnteringAnotherToolMode = yn; }

    // Raised with the form's spectrum after the BE shift box changed the view's shift, and by
    // Undo. The modes pass it on to the view's el_spectrumChange.
    chart::EventList<ISpectrumDataset*> spectrumChange;

    // ---- control events (the window, the modes and the tests call these) ----
    void BGck_Click(int16_t index);               // selects the option, then acts on it
    void AddThird_Click();                        // after AddThird changed
    void setAddThird(bool checked);               // as code sets it: a change runs the click
    void Slammer_Click();                         // ">"
    void setBeShiftText(const std::string& text); // a typed or written box text; runs the change
    void txtBeShift_Change();
    void findBtn_Click();
    void CloseBtn_Click();
    void ESelectBtn_Click(int16_t index); // ElementListAssign.cpp
    void MeasureBtn_Click();              // ElementListMeasure.cpp
    void ApplyBtn_Click();                // ElementListApply.cpp
    void UndoBtn_Click();                 // ElementListApply.cpp

    // ---- used by Measure ----
    const std::string& SelKind() const { return m_SelKind; }
    // The background option: 0, 1, 2, or -1 when none is chosen.
    int16_t SetBkGrnd() const;
    static com::ComPtr<ISpectrumDataset2> ToDataset2(IUnknown* object);
    static int16_t MeasureKind(IPeak* peak, ISpectrumDataset* spectrum);
    // The composition group a peak belongs to; "Object variable or With block variable not set"
    // (91) for a peak in none.
    static com::ComPtr<ICompositionGroup> groupOf(IPeak& peak);

    // The drag link of the launching mode (its MarkLink, late-bound), or null.
    com::ComPtr<IDispatch> markLink() const;
    // The library's end marks (viewerState().SharedEndMarks), made and bound to the view's chart,
    // the view, the drag link and its spectrum when missing; a failing step of the binding raises
    // and leaves the made ones in place.
    static IDispatch* sharedEndMarks(IDispatch* view, IDispatch* link);

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void resetToDesign() override;

private:
    friend struct ElementListAssign;
    friend struct ElementListMeasure;
    friend struct ElementListApply;

    bool chemicalShift(std::string& text) const;

    com::ComPtr<ISpectrumDataset> m_spec;
    com::ComPtr<IPeak> m_pk;
    std::string m_SelKind;
    bool m_SettingShift = false;
    bool m_EnteringAnotherToolMode = false;
};

// The library's one element list (its default instance), made on first use; not loaded until a
// member loads it.
ElementList& elementList();

} // namespace viewer
