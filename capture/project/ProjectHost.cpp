#include "capture/project/ProjectHost.h"

#include "capture/globals/RunState.h"

namespace capture::project {

bool ProjectWindowHost::RunActive() const {
    const RunState& run = runState();
    return run.ScanningFlag || run.RunInProgress;
}

} // namespace capture::project
