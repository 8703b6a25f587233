#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::establishPriSec(int16_t) {
    throw std::logic_error("ToolKit::establishPriSec");
}
bool ToolKit::SetPrimary(int16_t) {
    throw std::logic_error("ToolKit::SetPrimary");
}
bool ToolKit::SetSecondary() {
    throw std::logic_error("ToolKit::SetSecondary");
}
void ToolKit::grossAlign(int16_t) {
    throw std::logic_error("ToolKit::grossAlign");
}
bool ToolKit::DisplaySpectra() {
    throw std::logic_error("ToolKit::DisplaySpectra");
}
bool ToolKit::Nudge(int16_t, int16_t) {
    throw std::logic_error("ToolKit::Nudge");
}
bool ToolKit::CenterMarkers() {
    throw std::logic_error("ToolKit::CenterMarkers");
}
bool ToolKit::Anchored() {
    throw std::logic_error("ToolKit::Anchored");
}
bool ToolKit::Undo() {
    throw std::logic_error("ToolKit::Undo");
}
void ToolKit::Beshiftbox_Validate(const std::string&, bool&) {
    throw std::logic_error("ToolKit::Beshiftbox_Validate");
}

} // namespace viewer
