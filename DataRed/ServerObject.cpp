#include "DataRed/ServerObject.h"

namespace mirl {

com::ModuleLock& mirlReduceLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace mirl
