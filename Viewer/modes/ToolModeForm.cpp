#include "Viewer/modes/ToolModeForm.h"

#include <stdexcept>

namespace viewer {

void SetUpToolForm(IDispatch*, const std::string&) {
    throw std::logic_error("SetUpToolForm");
}
chart::Subscription ShowToolForm(int16_t, IDispatch*, const std::function<void()>&) {
    throw std::logic_error("ShowToolForm");
}
void UnloadToolForm() {
    throw std::logic_error("UnloadToolForm");
}

} // namespace viewer
