/*
 * Holds the library's lock count, constructed on first use, even during load.
 */
#include "serialize/ServerObject.h"

namespace serialize {

com::ModuleLock& mirlSerializeLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace serialize
