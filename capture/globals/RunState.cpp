#include "capture/globals/RunState.h"

namespace capture {

RunState& runState() {
    static RunState state;
    return state;
}

StageState& stageState() {
    static StageState state;
    return state;
}

int32_t& glb_SpotType() {
    static int32_t type = 0;
    return type;
}

} // namespace capture
