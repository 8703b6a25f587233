#include "Viewer/modes/ResampleForm.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ModeSupport.h"

#include <array>

namespace viewer {

ResampleForm::ResampleForm() : LibraryForm(FormName) {}

std::string ResampleForm::txtXOffset() {
    Load();
    return m_XOffset;
}
std::string ResampleForm::txtYOffset() {
    Load();
    return m_YOffset;
}
std::string ResampleForm::txtYScale() {
    Load();
    return m_YScale;
}
std::string ResampleForm::txtBeShift() {
    Load();
    return m_BeShift;
}
void ResampleForm::setTxtXOffset(const std::string& text) {
    Load();
    m_XOffset = text;
}
void ResampleForm::setTxtYOffset(const std::string& text) {
    Load();
    m_YOffset = text;
}
void ResampleForm::setTxtYScale(const std::string& text) {
    Load();
    m_YScale = text;
}
void ResampleForm::setTxtBeShift(const std::string& text) {
    Load();
    m_BeShift = text;
}

com::ComPtr<IDispatch> ResampleForm::ViewerCtl() {
    Load();
    return m_ViewerCtl.get();
}
void ResampleForm::setViewerCtl(IDispatch* view) {
    Load();
    m_ViewerCtl = com::WeakRef<IDispatch>(view);
}
bool ResampleForm::EnteringAnotherToolMode() {
    Load();
    return m_EnteringAnotherToolMode;
}
void ResampleForm::setEnteringAnotherToolMode(bool yn) {
    Load();
    m_EnteringAnotherToolMode = yn;
}

// The unload always goes ahead: a mode that enters another mode only clears the flag; otherwise
// the bound viewer clicks its zoom tool, back to zoom mode.
void ResampleForm::Form_Unload() {
    if (m_EnteringAnotherToolMode) {
        m_EnteringAnotherToolMode = false;
        return;
    }
    const com::ComPtr<IDispatch> view = m_ViewerCtl.get();
    if (!view)
        return;
    const com::ComPtr<IDispatch> bar = viewctl::objectOf(viewctl::get(view.get(), "MDocBar"));
    const com::ComPtr<IDispatch> zoom = BarTool(bar.get(), "mnuGBand", "mnuZoom");
    viewctl::call(view.get(), "ActiveBar1_Click", zoom.get());
}

void ResampleForm::resetToDesign() {
    m_XOffset = DesignOffset;
    m_YOffset = DesignOffset;
    m_YScale = DesignScale;
    m_BeShift = DesignOffset;
}

ResampleForm& resampleForm() {
    auto& form = viewerState().resample;
    if (!form)
        form = std::make_shared<ResampleForm>();
    return *form;
}

} // namespace viewer
