#include "Viewer/MirlViewerModule.h"

#include "Viewer/ChartPrefRoleMgr.h"
#include "Viewer/DynamicPrefObject.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"

#include <vector>

namespace viewer {

namespace {

// The creatable classes in registration order; each registers its coclass's documentation
// string. None of them can be aggregated.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_ChartPrefRoleMgr, "VoviZadive.ChartPrefRoleMgr", "",
         &com::createPlain<ChartPrefRoleMgr>},
        {COCLASS_DynamicPref, "VoviZadive.DynamicPref", "", &com::createPlain<DynamicPrefObject>},
    };
}

} // namespace

com::ServerModule& mirlViewerModule() {
    static com::ServerModule module(LIBINFO_VoviZadive, classTable(),
                                    reinterpret_cast<const void*>(&mirlViewerModule),
                                    mirlViewerLock());
    return module;
}

} // namespace viewer
