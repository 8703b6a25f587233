/*
 * Gives every caller the same lock count, constructed at first call.
 */
#include "Scofield/ServerObject.h"

namespace scofield {

com::ModuleLock& mirlCrossSectionsLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace scofield
