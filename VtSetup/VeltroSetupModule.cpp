#include "VtSetup/VeltroSetupModule.h"

#include "VtSetup/CalibrationPlugin.h"
#include "VtSetup/SetupModuleImpl.h"

#include <vector>

namespace vtsetup {

namespace {

std::vector<com::ClassEntry> classTable() {
    std::vector<com::ClassEntry> classes = {
        {COCLASS_SetupModule, "VeltroSetup.SetupModule",
         "Form/Controller to tune up Veltro installation",
         &com::createAggregatable<TSetupModuleImpl>},
    };
    for (com::ClassEntry& entry : calibrationClasses())
        classes.push_back(std::move(entry));
    return classes;
}

} // namespace

com::ServerModule& veltroSetupModule() {
    static com::ServerModule module(LIBINFO_VeltroSetup, classTable(),
                                    reinterpret_cast<const void*>(&veltroSetupModule),
                                    veltroSetupLock());
    return module;
}

HRESULT veltroSetupCanUnloadNow() {
    com::ServerModule& module = veltroSetupModule();
    if (module.canUnloadNow() != S_OK)
        return S_FALSE;
    module.releaseFactories();
    return S_OK;
}

} // namespace vtsetup
