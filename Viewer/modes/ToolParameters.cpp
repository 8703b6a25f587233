#include "Viewer/modes/ToolParameters.h"

#include "Viewer/ViewerState.h"

#include <memory>
#include <stdexcept>

namespace viewer {

ToolParameters::ToolParameters() : LibraryForm(FormName) {}
void ToolParameters::setUseCaptureValues(int16_t) {
    throw std::logic_error("ToolParameters::setUseCaptureValues");
}
void ToolParameters::setFilterOn(int16_t) {
    throw std::logic_error("ToolParameters::setFilterOn");
}
void ToolParameters::setTrnNearPk(double) {
    throw std::logic_error("ToolParameters::setTrnNearPk");
}
void ToolParameters::setTrnFarPk(double) {
    throw std::logic_error("ToolParameters::setTrnFarPk");
}
void ToolParameters::setOldName(int16_t) {
    throw std::logic_error("ToolParameters::setOldName");
}
void ToolParameters::setRegName(const std::string&) {
    throw std::logic_error("ToolParameters::setRegName");
}
void ToolParameters::setRemoveOrig(int16_t) {
    throw std::logic_error("ToolParameters::setRemoveOrig");
}
void ToolParameters::setRemoveSec(int16_t) {
    throw std::logic_error("ToolParameters::setRemoveSec");
}
void ToolParameters::setSmoothStyle(int16_t) {
    throw std::logic_error("ToolParameters::setSmoothStyle");
}
void ToolParameters::setSmoothPoints(int32_t) {
    throw std::logic_error("ToolParameters::setSmoothPoints");
}
void ToolParameters::SetFormMode(const std::string&) {
    throw std::logic_error("ToolParameters::SetFormMode");
}
void ToolParameters::optCapValues_Click() {
    throw std::logic_error("ToolParameters::optCapValues_Click");
}
void ToolParameters::optToolValues_Click() {
    throw std::logic_error("ToolParameters::optToolValues_Click");
}
void ToolParameters::chkFilterOn_Click(int16_t) {
    throw std::logic_error("ToolParameters::chkFilterOn_Click");
}
void ToolParameters::setTxtNearPk(const std::string&) {
    throw std::logic_error("ToolParameters::setTxtNearPk");
}
void ToolParameters::setTxtFarPk(const std::string&) {
    throw std::logic_error("ToolParameters::setTxtFarPk");
}
void ToolParameters::OptLocation_Click(int16_t) {
    throw std::logic_error("ToolParameters::OptLocation_Click");
}
void ToolParameters::chkRemSource_Click(int16_t) {
    throw std::logic_error("ToolParameters::chkRemSource_Click");
}
void ToolParameters::chkRemSecondary_Click(int16_t) {
    throw std::logic_error("ToolParameters::chkRemSecondary_Click");
}
void ToolParameters::setTxtRegName(const std::string&) {
    throw std::logic_error("ToolParameters::setTxtRegName");
}
void ToolParameters::optSmooth_Click(int16_t) {
    throw std::logic_error("ToolParameters::optSmooth_Click");
}
void ToolParameters::setTxtSmoothPts(const std::string&) {
    throw std::logic_error("ToolParameters::setTxtSmoothPts");
}
void ToolParameters::txtSmoothPts_LostFocus() {
    throw std::logic_error("ToolParameters::txtSmoothPts_LostFocus");
}
void ToolParameters::closeBox() {
    throw std::logic_error("ToolParameters::closeBox");
}
void ToolParameters::Form_Load() {}
void ToolParameters::Form_Unload() {}
void ToolParameters::resetToDesign() {}
ToolParameters& toolParameters() {
    auto& form = viewerState().toolParameters;
    if (!form)
        form = std::make_shared<ToolParameters>();
    return *form;
}

} // namespace viewer
