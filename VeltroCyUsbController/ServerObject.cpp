/*
 * Keeps the library's single lock count, constructed on first call.
 */
#include "VeltroCyUsbController/ServerObject.h"

namespace veltro {

com::ModuleLock& veltroControllerLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace veltro
