// The four exports of libMirlChartPrefs.so. Loading the library installs the Qt chart
// preferences editor form behind the server's hook, so clients meet the whole server.
#include "PrintHook/MirlChartPrefsModule.h"

#if __has_include("PrintHook/EditForm/QtChartEditForm.h")
#include "PrintHook/EditForm/QtChartEditForm.h"
#define MIRL_CHART_EDIT_FORM 1
#endif

namespace {

// Library load: the module and the hooks are set up before any object exists.
__attribute__((constructor)) void onLoad() {
    PH_PropSettings::mirlChartPrefsModule();
#ifdef MIRL_CHART_EDIT_FORM
    PH_PropSettings::installQtChartEditForm();
#endif
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return PH_PropSettings::mirlChartPrefsModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return PH_PropSettings::mirlChartPrefsModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    PH_PropSettings::mirlChartPrefsModule().servedFrom(
        reinterpret_cast<const void*>(&DllRegisterServer));
    return PH_PropSettings::mirlChartPrefsModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return PH_PropSettings::mirlChartPrefsModule().unregisterServer();
}
}
