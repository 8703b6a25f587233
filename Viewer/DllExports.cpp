// The four exports of libMirlViewer.so. Loading the library installs the viewer's Qt forms
// behind their hooks, so clients meet the whole library.
#include "Viewer/MirlViewerModule.h"
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/forms/InstallForms.h"
#include "Viewer/view/ViewCtl.h"

namespace {

// Library load: the module and the hooks are set up before any object exists.
__attribute__((constructor)) void onLoad() {
    viewer::mirlViewerModule();
    viewerforms::InstallForms();
    viewer::setViewCtlCreator(&ViewCtl::createInstance);
    viewer::setControlCreator(viewer::Control::DocCtl, &DocCtl::createInstance);
    viewer::setControlCreator(viewer::Control::Comptbl, &Comptbl::createInstance);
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
    viewer::mirlViewerModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return viewer::mirlViewerModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return viewer::mirlViewerModule().unregisterServer();
}
}
