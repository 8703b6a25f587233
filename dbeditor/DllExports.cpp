// The four exports of libMirlMdbEditor.so. Loading the library installs the edit panes behind
// their creators, so clients meet the whole library.
#include "dbeditor/MirlMdbEditorModule.h"
#include "dbeditor/panes/InstallPanes.h"

namespace {

// Library load: the module and the panes are set up before any object exists.
__attribute__((constructor)) void onLoad() {
    dbeditor::mirlMdbEditorModule();
    panes::installPanes();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return dbeditor::mirlMdbEditorModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return dbeditor::mirlMdbEditorModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    dbeditor::mirlMdbEditorModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return dbeditor::mirlMdbEditorModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return dbeditor::mirlMdbEditorModule().unregisterServer();
}
}
