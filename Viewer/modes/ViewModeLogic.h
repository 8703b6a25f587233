// The view's mode dispatcher (ViewModeLogic): it owns one object of each interaction mode, knows
// the current one by its code ("Z", "A", "P", "AS", "SS", "ST", "IS", "DS", "S"; "NO" after "SU"),
// leaves the old mode and enters the new one with the tool bar's check marks in step, forwards
// the keys to the current mode and routes the selected peak between it and the view. The view
// control makes one when it initialises; nothing else reaches it.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/modes/ModeSupport.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

// ---- the dispatcher ----

class ViewModeLogic : public TServerObject<_ViewModeLogic, COCLASS_ViewModeLogic> {
public:
    // The mode objects in the order they are made.
    enum Mode : std::size_t {
        Zoom,
        Area,
        Peak,
        AddSpec,
        SubSpec,
        SubBkgrnd,
        SubSatellite,
        Integrate,
        Differentiate,
        Smooth,
        ModeCount
    };
    static constexpr std::array<const char*, ModeCount> ModeClasses = {
        "ZoomMode",      "AreaMode",         "PeakMode",      "AddSpecMode",       "SubSpecMode",
        "SubBkgrndMode", "SubSatelliteMode", "IntegrateMode", "DifferentiateMode", "SmoothMode"};

    // Makes the ten modes through the library's graph-object maker; a class it does not make is
    // absent and every call to it is skipped.
    ViewModeLogic();

    // _ViewModeLogic
    HRESULT put_ActiveBar(IDispatch* newVal) override;
    HRESULT put_ChartObj(IDispatch* newVal) override;
    HRESULT get_PopDualMode(IDispatch** pVal) override;
    HRESULT put_PopDualMode(IDispatch* newVal) override;
    HRESULT put_viewobj(IDispatch* newVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT SetviewMode(BSTR* M) override;
    HRESULT get_Mmode(BSTR* pVal) override;
    HRESULT put_Mmode(BSTR newVal) override;
    HRESULT Keydown(SHORT* keycode, SHORT* Shift) override;
    HRESULT KeyUp(SHORT* keycode, SHORT* Shift) override;
    HRESULT get_CurrentPeak(IDispatch** pVal) override;
    HRESULT put_CurrentPeak(IDispatch* newVal) override;
    HRESULT resetDlink(VARIANT_BOOL* pVal) override;

    // A mode code's row of the switching tables.
    struct Row;

private:
    void setViewMode(std::string& M);
    void leave(const Row& row);
    void runCommandOrEnter(std::string& M, int16_t shoFrm);
    void enter(const Row& row, int16_t shoFrm);
    bool enterTool(const Row& row, int16_t shoFrm);
    void setupCommand(bool showSetUp);
    void showComptblPage(int16_t page) const;
    void forwardKey(const char* member, int16_t& keycode, int16_t& shift) const;

    void setChecked(const char* band, const char* tool, bool checked) const;
    bool isChecked(const char* band, const char* tool) const;
    IDispatch* mode(Mode which) const { return m_modes[which].get(); }
    // A member of a mode; nothing for an absent mode.
    void putMember(Mode which, const char* name, IDispatch* value) const;
    com::ComPtr<IDispatch> view() const { return LiveView(m_viewer); }
    com::ComPtr<IDispatch> viewDocument() const;

    std::string Mmode;
    com::ComPtr<IDispatch> m_chart;
    com::ComPtr<IDispatch> m_toolbar;
    com::ComPtr<IDispatch> m_cdoc;
    com::WeakRef<IDispatch> m_viewer;
    com::ComPtr<IDispatch> m_popup;
    std::array<com::ComPtr<IDispatch>, ModeCount> m_modes;
};

} // namespace viewer
