// The four exports of libMirlViewer.so.
#include "Viewer/MirlViewerModule.h"

namespace {

// Library load: the module is set up before any object exists.
__attribute__((constructor)) void onLoad() {
    viewer::mirlViewerModule();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return viewer::mirlViewerModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return viewer::mirlViewerModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    return viewer::mirlViewerModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return viewer::mirlViewerModule().unregisterServer();
}
}
