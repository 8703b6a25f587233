#include "VeltroCyUsbController/VeltroControllerModule.h"

#include "VeltroCyUsbController/CollectionImpl.h"
#include "VeltroCyUsbController/ConvergenceCalculatorImpl.h"
#include "VeltroCyUsbController/DriverManagerImpl.h"
#include "VeltroCyUsbController/MergeCalculatorImpl.h"
#include "VeltroCyUsbController/SpectrometerConfiguratorImpl.h"
#include "VeltroCyUsbController/SpectrometerControllerImpl.h"
#include "VeltroCyUsbController/threads/ThreadService.h"
#include "common/DebugTrace.h"

#include <vector>

namespace veltro {

namespace {

std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_SpectrometerController, ControllerProgId, "", nullptr,
         &com::SingletonClassFactory<TSpectrometerControllerImpl>::make},
        {COCLASS_SpectrometerConfigurator, "VeltroController.SpectrometerConfigurator", "",
         &com::createAggregatable<TSpectrometerConfiguratorImpl>},
        {COCLASS_Collection, "VeltroController.Collection", "General collection of variants",
         &com::createAggregatable<TCollectionImpl>},
        {COCLASS_DriverManager, "VeltroController.DriverManager", "",
         &com::createAggregatable<TDriverManagerImpl>},
        {COCLASS_MergeCalculator, "VeltroController.MergeCalculator", "",
         &com::createAggregatable<TMergeCalculatorImpl>},
        {COCLASS_ConvergenceCalculator, "VeltroController.ConvergenceCalculator",
         "Object to estimate convergence of sets of merged spectra, to use in tuning detector",
         &com::createAggregatable<TConvergenceCalculatorImpl>},
    };
}

} // namespace

com::ServerModule& veltroControllerModule() {
    static com::ServerModule module(LIBINFO_VeltroController, classTable(),
                                    reinterpret_cast<const void*>(&veltroControllerModule),
                                    veltroControllerLock());
    return module;
}

HRESULT veltroControllerCanUnloadNow() {
    com::ServerModule& module = veltroControllerModule();
    if (module.canUnloadNow() != S_OK)
        return S_FALSE;
    common::debugTrace("VeltroController::ModuleTerm() entry\n");
    module.releaseFactories();
    TGlobalThreadService::Destroy();
    common::debugTrace("VeltroController::ModuleTerm() exit\n");
    return S_OK;
}

} // namespace veltro
