// The four exports of libMirlSerialize.so.
#include "serialize/MirlSerializeModule.h"

namespace {

// Library load: the module is set up before any object exists.
__attribute__((constructor)) void onLoad() {
    serialize::mirlSerializeModule();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return serialize::mirlSerializeModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return serialize::mirlSerializeModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    serialize::mirlSerializeModule().servedFrom(reinterpret_cast<const void*>(&DllRegisterServer));
    return serialize::mirlSerializeModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return serialize::mirlSerializeModule().unregisterServer();
}
}
