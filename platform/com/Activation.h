// Object activation through the registry: CoCreateInstance by CLSID, CLSIDFromProgID, and the
// loading of in-process servers (the InprocServer32 path of a CLSID is loaded with dlopen and its
// DllGetClassObject called). Loaded servers stay cached until CoFreeUnusedLibraries finds them
// unloadable or CoUninitialize ends the process's use.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

#include <string>
#include <utility>
#include <vector>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// The four exports of an in-process server.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                         void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID); // result freed with CoTaskMemFree
void CoFreeUnusedLibraries();
void* CoTaskMemAlloc(std::size_t cb);
void CoTaskMemFree(void* pv);

namespace com {

// In-process classes that a program serves from its own code (not from a loaded library) are
// registered here for the life of the process; CoGetClassObject asks them first.
HRESULT registerClassObject(REFCLSID clsid, IUnknown* factory);
HRESULT revokeClassObject(REFCLSID clsid);

// UTF-8 conveniences over the calls above; they throw com::Error on failure.
CLSID clsidFromProgId(const std::string& progId);
std::string progIdFromClsid(const CLSID& clsid); // empty when none is registered
// "CLSID\{...}\InprocServer32" default value, empty when not registered.
std::string inprocServerPath(const CLSID& clsid);

template <typename I> ComPtr<I> createInstance(const CLSID& clsid) {
    ComPtr<I> p;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::uuid, p.putVoid()), clsid);
    return p;
}
template <typename I> ComPtr<I> createInstance(const std::string& progId) {
    return createInstance<I>(clsidFromProgId(progId));
}

// Class objects looked up once by ProgID and kept, for a caller that creates many objects of a
// few classes: the registry is read at the first creation of each class only.
class ClassObjects {
public:
    template <typename I> ComPtr<I> create(const std::string& progId) {
        ComPtr<I> p;
        check(factory(progId).CreateInstance(nullptr, I::uuid, p.putVoid()));
        return p;
    }

private:
    IClassFactory& factory(const std::string& progId);

    std::vector<std::pair<std::string, ComPtr<IClassFactory>>> m_factories;
};

// Type library registration: HKCR\TypeLib\{libid}\major.minor with its name and file path.
HRESULT registerTypeLib(const GUID& libid, int major, int minor, const std::string& name,
                        const std::string& path);
HRESULT unregisterTypeLib(const GUID& libid, int major, int minor);

} // namespace com
