// The four exports of libMirlViewer.so. Loading the library installs the viewer's Qt forms
// behind their hooks, so clients meet the whole library.
#include "Viewer/MirlViewerModule.h"
#include "Viewer/ViewerState.h"
#include "Viewer/forms/ChartPreferencesDialog.h"
#include "Viewer/forms/DepthViewForm.h"
#include "Viewer/forms/DocNameForm.h"
#include "Viewer/forms/ElementListForm.h"
#include "Viewer/forms/TextPropForm.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/forms/Forms.h"

namespace {

// Library load: the module and the hooks are set up before any object exists.
__attribute__((constructor)) void onLoad() {
    viewer::mirlViewerModule();
    viewerforms::installChartPreferencesDialog();
    viewerforms::installTextPropertiesDialog();
    viewerforms::installDocumentNameDialog();
    viewerforms::installElementListForm();
    viewerforms::installDepthView();
    viewer::viewerState().isFormLoaded = &forms::IsFormLoaded;
    viewer::setViewCtlCreator(&ViewCtl::createInstance);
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
