// Stub until the resample form is built.
#include "Viewer/modes/ResampleForm.h"

#include "Viewer/ViewerState.h"

namespace viewer {

ResampleForm::ResampleForm() : LibraryForm(FormName) {}
std::string ResampleForm::txtXOffset() {
    return m_XOffset;
}
std::string ResampleForm::txtYOffset() {
    return m_YOffset;
}
std::string ResampleForm::txtYScale() {
    return m_YScale;
}
std::string ResampleForm::txtBeShift() {
    return m_BeShift;
}
void ResampleForm::setTxtXOffset(const std::string& text) {
    m_XOffset = text;
}
void ResampleForm::setTxtYOffset(const std::string& text) {
    m_YOffset = text;
}
void ResampleForm::setTxtYScale(const std::string& text) {
    m_YScale = text;
}
void ResampleForm::setTxtBeShift(const std::string& text) {
    m_BeShift = text;
}
com::ComPtr<IDispatch> ResampleForm::ViewerCtl() {
    return m_ViewerCtl.get();
}
void ResampleForm::setViewerCtl(IDispatch* view) {
    m_ViewerCtl = com::WeakRef<IDispatch>(view);
}
bool ResampleForm::EnteringAnotherToolMode() {
    return m_EnteringAnotherToolMode;
}
void ResampleForm::setEnteringAnotherToolMode(bool yn) {
    m_EnteringAnotherToolMode = yn;
}
void ResampleForm::Form_Unload() {}
void ResampleForm::resetToDesign() {}

ResampleForm& resampleForm() {
    auto& form = viewerState().resample;
    if (!form)
        form = std::make_shared<ResampleForm>();
    return *form;
}

} // namespace viewer
