#include "Viewer/MirlViewerModule.h"

#include "Viewer/ChartPrefRoleMgr.h"
#include "Viewer/DynamicPrefObject.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"

#include <vector>

namespace viewer {

namespace {

com::CreatorFn& viewCtlCreator() {
    static com::CreatorFn creator = nullptr;
    return creator;
}

// The view control is a window: its class lives with the library's Qt part, which installs it.
HRESULT createViewCtl(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const com::CreatorFn creator = viewCtlCreator();
    return creator ? creator(outer, riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

// The creatable classes in registration order; each registers its coclass's documentation
// string. None of them can be aggregated.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_ChartPrefRoleMgr, "VoviZadive.ChartPrefRoleMgr", "",
         &com::createPlain<ChartPrefRoleMgr>},
        {COCLASS_DynamicPref, "VoviZadive.DynamicPref", "", &com::createPlain<DynamicPrefObject>},
        {COCLASS_ViewCtl, "VoviZadive.ViewCtl", "", &createViewCtl},
    };
}

} // namespace

void setViewCtlCreator(com::CreatorFn creator) {
    viewCtlCreator() = creator;
}

com::ServerModule& mirlViewerModule() {
    static com::ServerModule module(LIBINFO_VoviZadive, classTable(),
                                    reinterpret_cast<const void*>(&mirlViewerModule),
                                    mirlViewerLock());
    return module;
}

} // namespace viewer
