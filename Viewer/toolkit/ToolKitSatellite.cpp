#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::SatelliteSubtract(const std::string&) {
    throw std::logic_error("ToolKit::SatelliteSubtract");
}
bool ToolKit::GetSatelliteFilter(IXRaySatelliteGroup*) {
    throw std::logic_error("ToolKit::GetSatelliteFilter");
}
bool ToolKit::SetSatelliteFilter(IXRaySatelliteGroup*, double, double, bool, int32_t) {
    throw std::logic_error("ToolKit::SetSatelliteFilter");
}

} // namespace viewer
