// The four exports of libMirlReduce.so. Loading the library installs the DOS-era import and the
// fitting window behind the server's hooks, so clients meet the whole server. The window is the
// window library's, loaded the first time a fit shows it (MIRL_FIT_WINDOW_LIBRARY, its file name):
// a client that only reduces or stores never maps the window nor its toolkit.
#include "DataRed/LazyFitWindowHost.h"
#include "DataRed/MirlReduceModule.h"
#include "DataRed/ReferenceEnergy.h"
#include "DataRed/dosimport/RavudeImport.h"

namespace {

// Library load: the module, the reference energy and the hooks are set up before any object
// exists.
__attribute__((constructor)) void onLoad() {
    mirl::mirlReduceModule();
    mirl::referenceEnergy();
    mirl::setSpectraImport(mirl::defaultSpectraImport());
    mirl::installLazyFitWindow(MIRL_FIT_WINDOW_LIBRARY);
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return mirl::mirlReduceModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return mirl::mirlReduceModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    mirl::mirlReduceModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return mirl::mirlReduceModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return mirl::mirlReduceModule().unregisterServer();
}
}
