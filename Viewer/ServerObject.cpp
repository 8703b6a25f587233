#include "Viewer/ServerObject.h"

namespace viewer {

com::ModuleLock& mirlViewerLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace viewer
