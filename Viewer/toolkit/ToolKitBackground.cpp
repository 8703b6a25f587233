#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::SubtractBackground() {
    throw std::logic_error("ToolKit::SubtractBackground");
}
bool ToolKit::TouchingZero(ISpectrumDataset*) {
    throw std::logic_error("ToolKit::TouchingZero");
}

} // namespace viewer
