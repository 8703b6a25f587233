#include "Viewer/MirlViewerModule.h"

#include "Viewer/ServerObject.h"
#include "Viewer/docpanel/ScanHelper.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/prefs/ChartPrefRoleMgr.h"
#include "Viewer/prefs/DynamicPrefObject.h"

#include <vector>

namespace viewer {

namespace {

com::CreatorFn& creatorOf(Control control) {
    static com::CreatorFn creators[3] = {};
    return creators[static_cast<int>(control)];
}

// The controls are windows: their classes live with the library's Qt part, which installs them.
template <Control control> HRESULT createControl(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const com::CreatorFn creator = creatorOf(control);
    return creator ? creator(outer, riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

// The classes in registration order; each creatable one registers its coclass's documentation
// string. None of them can be aggregated.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_ChartPrefRoleMgr, "VoviZadive.ChartPrefRoleMgr", "",
         &com::createPlain<ChartPrefRoleMgr>},
        {COCLASS_DynamicPref, "VoviZadive.DynamicPref", "", &com::createPlain<DynamicPrefObject>},
        {COCLASS_ViewCtl, "VoviZadive.ViewCtl", "", &createControl<Control::ViewCtl>},
        {COCLASS_DocCtl, "VoviZadive.DocCtl", "", &createControl<Control::DocCtl>},
        {COCLASS_Comptbl, "VoviZadive.Comptbl", "", &createControl<Control::Comptbl>},
        // Held by other programs, not created by them: no registration of its own.
        {COCLASS_CScanHelper, "", "", &com::createPlain<CScanHelperObject>},
    };
}

} // namespace

void setViewCtlCreator(com::CreatorFn creator) {
    setControlCreator(Control::ViewCtl, creator);
}

void setControlCreator(Control control, com::CreatorFn creator) {
    creatorOf(control) = creator;
}

com::ServerModule& mirlViewerModule() {
    static com::ServerModule module(LIBINFO_VoviZadive, classTable(),
                                    reinterpret_cast<const void*>(&mirlViewerModule),
                                    mirlViewerLock());
    return module;
}

} // namespace viewer
