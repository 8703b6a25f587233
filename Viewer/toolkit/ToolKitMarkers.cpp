#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::checkForDrag(int16_t) {
    throw std::logic_error("ToolKit::checkForDrag");
}
bool ToolKit::updateMarkers(int16_t, int16_t, double, double) {
    throw std::logic_error("ToolKit::updateMarkers");
}
bool ToolKit::resetMarkers(int16_t) {
    throw std::logic_error("ToolKit::resetMarkers");
}
AlignMarker* ToolKit::IsOverMarker(int16_t, int16_t) {
    throw std::logic_error("ToolKit::IsOverMarker");
}
bool ToolKit::SetMarkerState(const std::string&) {
    throw std::logic_error("ToolKit::SetMarkerState");
}
bool ToolKit::SetMarkerMoveState(const std::string&) {
    throw std::logic_error("ToolKit::SetMarkerMoveState");
}
bool ToolKit::DrawMarker(AlignMarker*, int32_t, double, double) {
    throw std::logic_error("ToolKit::DrawMarker");
}
bool ToolKit::SetMarkerPos(AlignMarker&, double, double, int16_t) {
    throw std::logic_error("ToolKit::SetMarkerPos");
}
void ToolKit::drawMarkers() {}

} // namespace viewer
