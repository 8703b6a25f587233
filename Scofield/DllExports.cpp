// The four exports of libMirlCrossSections.so. Loading the library builds the built-in table and
// installs the Qt window of the "Locate Scofield Table" dialog, so clients meet the whole server.
#include "Scofield/DefaultScEntries.h"
#include "Scofield/MirlCrossSectionsModule.h"
#include "Scofield/SearchForm/QtScofileSearchForm.h"

namespace {

// Library load: the module, the built-in table and the dialog's host are set up before any object
// exists.
__attribute__((constructor)) void onLoad() {
    scofield::mirlCrossSectionsModule();
    scofield::DefaultScEntries();
    scofield::installQtScofileSearchForm();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return scofield::mirlCrossSectionsModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return scofield::mirlCrossSectionsModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    scofield::mirlCrossSectionsModule().servedFrom(
        reinterpret_cast<const void*>(&DllRegisterServer));
    return scofield::mirlCrossSectionsModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return scofield::mirlCrossSectionsModule().unregisterServer();
}
}
