// The four exports of libVeltroUsbController.so. Loading the library installs the Qt window of
// the configuration-missing dialog.
#include "VeltroCyUsbController/VeltroControllerModule.h"
#include "VeltroCyUsbController/forms/QtCfgMissingDlg.h"
#include "common/DebugTrace.h"

namespace {

__attribute__((constructor)) void onLoad() {
    common::debugTrace("DllEntryPoint hit: reason %d\n", 1);
    veltro::veltroControllerModule();
    veltro::installQtCfgMissingDlg();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return veltro::veltroControllerModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return veltro::veltroControllerCanUnloadNow();
}

HRESULT DllRegisterServer() {
    veltro::veltroControllerModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return veltro::veltroControllerModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return veltro::veltroControllerModule().unregisterServer();
}
}
