// The add ("AS") and subtract ("SS") spectra modes: entering makes a tool kit of the mode's code,
// saves the display settings of the document's datasets, has the tool kit choose the primary and
// secondary dataset and opens the "Tool Parameters" form on the mode's frame; its "&Do It" and
// the tool kit's keys run the tool. Leaving restores the settings and unloads the forms.
//
// Once the tool kit has its pair it takes every move, left press and release (its alignment
// markers); until then the pointer runs the marking rules on a drag link of the mode's own
// (SpectraMarking). A right press opens the view's two-dataset menu. The rest is the single tool
// modes' (SingleToolModes.h) over SubtractionMode.
#pragma once

#include "Viewer/modes/SingleToolModes.h"

#include <cstdint>

namespace viewer {

// The marking rules as these modes run them: those of the single tool modes on a link of the
// mode's own, made on first need and kept for the mode's life.
inline constexpr MarkingKind SpectraMarking = [] {
    MarkingKind kind = SingleToolMarking;
    kind.ownLink = true;
    return kind;
}();

// The kind of the add or subtract mode: the tool kit gets the view's menu, its marker hooks take
// the events they answer True or fail on, the right button opens the menu.
constexpr SubtractionKind SpectraTool(const char* code, const char* enterTitle,
                                      const char* leaveTitle) {
    return {.code = code,
            .keepsPopup = true,
            .popupOnRightButton = true,
            .popupToToolKit = true,
            .marking = &SpectraMarking,
            .hooksTakeEvents = true,
            .enterTitle = enterTitle,
            .leaveTitle = leaveTitle,
            .failingHookTakes = true};
}

inline constexpr SubtractionKind AddSpectraTool =
    SpectraTool("AS", "SetAddSpec()", "UnSetAddSpec()");
inline constexpr SubtractionKind SubtractSpectraTool =
    SpectraTool("SS", "SetSubSpec()", "UnSetSubSpec()");

inline constexpr const char* PairFailedMessage =
    "Setup of primary and secondary spectra failed.  Please check one spectra as visible.  This "
    "will be the Primary spectrum.  Then make a second spectrum active by clicking its region "
    "name.";

// Entering: false without a current dataset, or after PairFailedMessage when the tool kit found
// no pair (shoFrm 2 counts the pair as found unasked). Failures reach the caller.
bool EnterSpectraTool(SubtractionMode& mode, int16_t shoFrm, bool newsetup);
// Leaving: the settings restored when the mode's document holds datasets, the resample and tool
// forms unloaded, the zoom on, the tool kit released. Failures reach the caller.
void LeaveSpectraTool(SubtractionMode& mode);

// The automation members: those of the integrate and differentiate modes, entering and leaving
// by the rules above, their failures shown under the kind's titles.
template <typename Default, const com::CoclassInfo& Coclass>
class SpectraModeObject : public ListToolModeObject<Default, Coclass> {
protected:
    using ListToolModeObject<Default, Coclass>::ListToolModeObject;

    HRESULT enterSpectra(const SHORT* ShoFrm, const VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) {
        if (!ShoFrm || !Newsetup || !pVal)
            return E_POINTER;
        SubtractionMode& mode = this->m_mode;
        *pVal = toVariantBool(TrappedToolStep(mode.kind().enterTitle, [&] {
            return EnterSpectraTool(mode, *ShoFrm, *Newsetup != VARIANT_FALSE);
        }));
        return S_OK;
    }
    HRESULT leaveSpectra() {
        SubtractionMode& mode = this->m_mode;
        TrappedToolStep(mode.kind().leaveTitle, [&] {
            LeaveSpectraTool(mode);
            return true;
        });
        return S_OK;
    }
};

class AddSpecMode : public SpectraModeObject<_AddSpecMode, COCLASS_AddSpecMode> {
public:
    AddSpecMode() : SpectraModeObject(AddSpectraTool) {}
    HRESULT SetAddSpec(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) override {
        return enterSpectra(ShoFrm, Newsetup, pVal);
    }
    HRESULT UnSetAddSpec() override { return leaveSpectra(); }
};

class SubSpecMode : public SpectraModeObject<_SubSpecMode, COCLASS_SubSpecMode> {
public:
    SubSpecMode() : SpectraModeObject(SubtractSpectraTool) {}
    HRESULT SetSubSpec(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) override {
        return enterSpectra(ShoFrm, Newsetup, pVal);
    }
    HRESULT UnSetSubSpec() override { return leaveSpectra(); }
};

} // namespace viewer
