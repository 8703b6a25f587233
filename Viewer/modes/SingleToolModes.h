// The single-dataset tool modes: integrate ("IS"), differentiate ("DS") and smooth ("S"). Each
// use makes a tool kit, sets up the "Tool Parameters" form for its code and runs the tool at once
// or on each "&Do It"; the result becomes the current dataset. The pointer keeps the marking
// gestures on the shared drag link (SingleToolMarking) but selects no peak: a click inside a
// peak's range shows its element lines, a release over its caption lays the link over it. Smooth
// mode hands a left press to the tool kit alone and opens no menu on the right button.
#pragma once

#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/modes/SubtractionMode.h"
#include "platform/com/ComPtr.h"

namespace viewer {

// The marking rules as these modes run them: the subtraction modes' rules, but the list not bound
// to the mode (a new mark gives it the view), no selection, and the element line markers of a peak
// clicked or released over.
inline constexpr MarkingKind SingleToolMarking = [] {
    MarkingKind kind = SubtractionMarking;
    kind.rebindsList = false;
    kind.selectionMarkers = true;
    kind.pressSelects = false;
    kind.releaseFillsList = false;
    kind.markGivesListView = true;
    return kind;
}();

inline constexpr SubtractionKind IntegrateTool{.code = "IS",
                                               .keepsPopup = true,
                                               .popupOnRightButton = true,
                                               .marking = &SingleToolMarking,
                                               .hooksTakeEvents = true,
                                               .enterTitle = "SetIntegrate()",
                                               .leaveTitle = "UnSetIntegrate()"};
inline constexpr SubtractionKind DifferentiateTool = [] {
    SubtractionKind kind = IntegrateTool;
    kind.code = "DS";
    kind.enterTitle = "SetDifferentiate()";
    kind.leaveTitle = "UnSetDifferentiate()";
    return kind;
}();
// No menu on the right button; a left press reaches the tool kit alone.
inline constexpr SubtractionKind SmoothTool = [] {
    SubtractionKind kind = IntegrateTool;
    kind.code = "S";
    kind.popupOnRightButton = false;
    kind.pressToToolKitOnly = true;
    kind.enterTitle = "SetSmooth()";
    kind.leaveTitle = "UnSetSmooth()";
    return kind;
}();

// The members all three share: the menu and the tool bar kept (nothing uses them), the keys
// passed to the tool kit.
template <typename Default, const com::CoclassInfo& Coclass>
class SingleToolModeObject
    : public ToolKeysObject<ModeObjectCore<Default, Coclass, SubtractionMode>> {
    using Base = ToolKeysObject<ModeObjectCore<Default, Coclass, SubtractionMode>>;

public:
    HRESULT put_ActiveBar(IDispatch* newVal) override {
        m_activeBar = newVal;
        return S_OK;
    }

    SubtractionMode& tool() { return this->m_mode; }

protected:
    using Base::Base;

    HRESULT enter(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) {
        return EnterToolMode(this->m_mode, ShoFrm, Newsetup, pVal);
    }
    HRESULT leave() { return LeaveToolMode(this->m_mode); }

private:
    com::ComPtr<IDispatch> m_activeBar;
};

// Integrate and differentiate: also the element list's reset and two fields nothing uses.
template <typename Default, const com::CoclassInfo& Coclass>
class ListToolModeObject : public SingleToolModeObject<Default, Coclass> {
    using Base = SingleToolModeObject<Default, Coclass>;

public:
    HRESULT get_hidx(SHORT* pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = m_hidx;
        return S_OK;
    }
    HRESULT put_hidx(SHORT newVal) override {
        m_hidx = newVal;
        return S_OK;
    }
    HRESULT get_MarkerCol(IDispatch** pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = com::ComPtr<IDispatch>(m_markerCol).detach();
        return S_OK;
    }
    HRESULT putref_MarkerCol(IDispatch* newVal) override {
        m_markerCol = newVal;
        return S_OK;
    }
    HRESULT ResetElementList(VARIANT* pVal) override { return Base::resetElementList(pVal); }

protected:
    using Base::Base;

private:
    SHORT m_hidx = 0;
    com::ComPtr<IDispatch> m_markerCol;
};

class IntegrateMode : public ListToolModeObject<_IntegrateMode, COCLASS_IntegrateMode> {
public:
    IntegrateMode() : ListToolModeObject(IntegrateTool) {}
    HRESULT SetIntegrate(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) override {
        return enter(ShoFrm, Newsetup, pVal);
    }
    HRESULT UnSetIntegrate() override { return leave(); }
};

class DifferentiateMode : public ListToolModeObject<_DifferentiateMode, COCLASS_DifferentiateMode> {
public:
    DifferentiateMode() : ListToolModeObject(DifferentiateTool) {}
    HRESULT SetDifferentiate(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) override {
        return enter(ShoFrm, Newsetup, pVal);
    }
    HRESULT UnSetDifferentiate() override { return leave(); }
};

class SmoothMode : public SingleToolModeObject<_SmoothMode, COCLASS_SmoothMode> {
public:
    SmoothMode() : SingleToolModeObject(SmoothTool) {}
    HRESULT SetSmooth(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) override {
        return enter(ShoFrm, Newsetup, pVal);
    }
    HRESULT UnSetSmooth() override { return leave(); }
};

} // namespace viewer
