// The four exports of libMirlReduce.so.
#include "DataRed/MirlReduceModule.h"

namespace {

// Library load: the module and the reference energy are set up before any object exists.
__attribute__((constructor)) void onLoad() {
    mirl::mirlReduceModule();
    mirl::referenceEnergy();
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
    return mirl::mirlReduceModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return mirl::mirlReduceModule().unregisterServer();
}
}
