/*
 * Holds the library's single lock count, constructed on the first call.
 */
#include "dbeditor/ServerObject.h"

namespace dbeditor {

com::ModuleLock& mirlMdbEditorLock() {
    static com::ModuleLock lock;
    return lock;
}

} // namespace dbeditor
