#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::IntegrateDifferentiateSpectrum(const std::string&) {
    throw std::logic_error("ToolKit::IntegrateDifferentiateSpectrum");
}
bool ToolKit::SmoothSpectrum() {
    throw std::logic_error("ToolKit::SmoothSpectrum");
}

} // namespace viewer
