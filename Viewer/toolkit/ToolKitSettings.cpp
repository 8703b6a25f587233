#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::saveRestoreSettings(IEDoc*, bool) {
    throw std::logic_error("ToolKit::saveRestoreSettings");
}

} // namespace viewer
