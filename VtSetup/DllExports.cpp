// The four exports of libVeltroSetup.so. Loading the library installs the Qt windows of the
// set-up form and the hardware error form.
#include "VtSetup/VeltroSetupModule.h"
#include "VtSetup/forms/QtSetupForms.h"

namespace {

__attribute__((constructor)) void onLoad() {
    vtsetup::veltroSetupModule();
    vtsetup::installQtSetupForms();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return vtsetup::veltroSetupModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return vtsetup::veltroSetupCanUnloadNow();
}

HRESULT DllRegisterServer() {
    vtsetup::veltroSetupModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return vtsetup::veltroSetupModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return vtsetup::veltroSetupModule().unregisterServer();
}
}
