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

} // namespace capture
