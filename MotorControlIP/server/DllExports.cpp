// The four exports of libVeltroMotorControlLib.so.
#include "MotorControlIP/CompumotorUtil.h"
#include "MotorControlIP/server/VeltroMotorControlModule.h"

namespace {

// Loading the layer creates the machine-wide command lock; the process's connection state goes
// with the library's static objects when it is unloaded.
__attribute__((constructor)) void onLoad() {
    vmc::motorServerModule();
    try {
        vmc::CommandLock();
    } catch (const std::exception&) {
        // reported by the first command that needs it
    }
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return vmc::motorServerModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return vmc::motorServerModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    vmc::motorServerModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return vmc::motorServerModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return vmc::motorServerModule().unregisterServer();
}
}
