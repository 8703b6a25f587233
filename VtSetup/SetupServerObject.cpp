#include "VtSetup/SetupServerObject.h"

namespace vtsetup {

com::ModuleLock& veltroSetupLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace vtsetup
