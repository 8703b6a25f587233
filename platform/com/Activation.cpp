#include "platform/com/Activation.h"

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

struct LoadedServer {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

class ServerCache {
public:
    static ServerCache& instance() {
        static ServerCache cache;
        return cache;
    }

    HRESULT load(const std::string& path, LoadedServer* out) {
        std::lock_guard guard(m_mutex);
        if (auto it = m_servers.find(path); it != m_servers.end()) {
            *out = it->second;
            return S_OK;
        }
        // Never unmapped: a server and the libraries it brings (the widget toolkit among them) keep
        // process-wide state that does not survive unloading.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return CO_E_DLLNOTFOUND;
        LoadedServer server{
            handle, reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject")),
            reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"))};
        if (!server.getClassObject) {
            dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        m_servers.emplace(path, server);
        *out = server;
        return S_OK;
    }

    void freeUnused() {
        std::lock_guard guard(m_mutex);
        for (auto it = m_servers.begin(); it != m_servers.end();) {
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                dlclose(it->second.handle);
                it = m_servers.erase(it);
            } else {
                ++it;
            }
        }
    }

    HRESULT registerObject(const CLSID& clsid, IUnknown* factory) {
        std::lock_guard guard(m_mutex);
        if (!factory)
            return E_POINTER;
        auto& slot = m_objects[clsid];
        slot = factory;
        return S_OK;
    }
    HRESULT revokeObject(const CLSID& clsid) {
        std::lock_guard guard(m_mutex);
        return m_objects.erase(clsid) ? S_OK : E_INVALIDARG;
    }
    com::ComPtr<IUnknown> registeredObject(const CLSID& clsid) {
        std::lock_guard guard(m_mutex);
        auto it = m_objects.find(clsid);
        return it == m_objects.end() ? nullptr : it->second;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, LoadedServer> m_servers;
    std::unordered_map<CLSID, com::ComPtr<IUnknown>> m_objects;
};

std::string defaultValueOf(const std::string& path) {
    reg::Key key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return {};
    std::string value;
    if (reg::getString(key.get(), "", &value) != ERROR_SUCCESS)
        return {};
    return value;
}

} // namespace

HRESULT CoInitialize(void*) {
    return S_OK;
}
void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (auto object = ServerCache::instance().registeredObject(rclsid))
        return object->QueryInterface(riid, ppv);
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    const std::string path = com::inprocServerPath(rclsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    LoadedServer server;
    if (const HRESULT hr = ServerCache::instance().load(path, &server); FAILED(hr))
        return hr;
    return server.getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter && riid != IUnknown::uuid)
        return E_INVALIDARG;
    com::ComPtr<IClassFactory> factory;
    if (const HRESULT hr =
            CoGetClassObject(rclsid, dwClsContext, nullptr, IClassFactory::uuid, factory.putVoid());
        FAILED(hr))
        return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    const std::string progId = com::toUtf8(std::u16string_view(lpszProgID));
    if (progId.empty())
        return CO_E_CLASSSTRING;
    const auto text = defaultValueOf(progId + "\\CLSID");
    const auto clsid = com::parseGuid(text);
    if (!clsid)
        return CO_E_CLASSSTRING;
    *lpclsid = *clsid;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    const std::string progId = com::progIdFromClsid(clsid);
    if (progId.empty())
        return REGDB_E_CLASSNOTREG;
    const std::u16string wide = com::toUtf16(progId);
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = out;
    return S_OK;
}

void CoFreeUnusedLibraries() {
    ServerCache::instance().freeUnused();
}

void* CoTaskMemAlloc(std::size_t cb) {
    return std::malloc(cb ? cb : 1);
}
void CoTaskMemFree(void* pv) {
    std::free(pv);
}

namespace com {

HRESULT registerClassObject(REFCLSID clsid, IUnknown* factory) {
    return ServerCache::instance().registerObject(clsid, factory);
}

HRESULT revokeClassObject(REFCLSID clsid) {
    return ServerCache::instance().revokeObject(clsid);
}

CLSID clsidFromProgId(const std::string& progId) {
    CLSID clsid;
    const std::u16string wide = toUtf16(progId);
    const HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr))
        throw Error(hr, systemMessage(hr) + " (" + progId + ")");
    return clsid;
}

IClassFactory& ClassObjects::factory(const std::string& progId) {
    for (const auto& [name, factory] : m_factories) {
        if (name == progId)
            return *factory;
    }
    const CLSID clsid = clsidFromProgId(progId);
    ComPtr<IClassFactory> factory;
    check(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::uuid,
                           factory.putVoid()),
          clsid);
    m_factories.emplace_back(progId, factory);
    return *factory;
}

std::string progIdFromClsid(const CLSID& clsid) {
    return defaultValueOf("CLSID\\" + toString(clsid) + "\\ProgID");
}

std::string inprocServerPath(const CLSID& clsid) {
    return defaultValueOf("CLSID\\" + toString(clsid) + "\\InprocServer32");
}

HRESULT registerTypeLib(const GUID& libid, int major, int minor, const std::string& name,
                        const std::string& path) {
    const std::string base =
        "TypeLib\\" + toString(libid) + "\\" + std::to_string(major) + "." + std::to_string(minor);
    reg::Key key;
    reg::Key file;
    if (key.create(HKEY_CLASSES_ROOT, base) != ERROR_SUCCESS ||
        reg::setString(key.get(), "", name) != ERROR_SUCCESS ||
        file.create(HKEY_CLASSES_ROOT, base + "\\0\\linux") != ERROR_SUCCESS ||
        reg::setString(file.get(), "", path) != ERROR_SUCCESS)
        return SELFREG_E_TYPELIB;
    return S_OK;
}

HRESULT unregisterTypeLib(const GUID& libid, int major, int minor) {
    const std::string base =
        "TypeLib\\" + toString(libid) + "\\" + std::to_string(major) + "." + std::to_string(minor);
    return RegDeleteTree(HKEY_CLASSES_ROOT, base) == ERROR_SUCCESS ? S_OK : TYPE_E_LIBNOTREGISTERED;
}

} // namespace com
