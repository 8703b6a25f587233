// An in-process server library: its class table, cached class factories, lock count and
// self-registration. Each server defines one ServerModule in its shared layers, and the four
// exports of its module (lib<name>.so, the file the classes are registered as served from) call it.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <mutex>
#include <string>
#include <vector>

namespace com {

// Builds an object for a class factory: outer is the aggregating object or null.
using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct ClassEntry {
    CoclassInfo coclass;
    std::string progId;      // empty: the class has no registration of its own
    std::string description; // empty: the coclass's documentation string is registered
    CreatorFn create;
};

class ServerModule {
public:
    // anchor: the address of any function of the server library, to find its file until the
    // module names itself (servedFrom). lock: the library's lock count, which its objects raise
    // without knowing the module.
    ServerModule(LibraryInfo library, std::vector<ClassEntry> classes, const void* anchor,
                 ModuleLock& lock);
    ~ServerModule() { releaseFactories(); }
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    ModuleLock& lock() const { return m_lock; }
    const std::vector<ClassEntry>& classes() const { return m_classes; }
    const LibraryInfo& library() const { return m_library; }

    HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    HRESULT canUnloadNow() const { return m_lock.count() == 0 ? S_OK : S_FALSE; }
    // Registers the classes in table order and stops at the first failure; then the type library.
    HRESULT registerServer();
    // Unregisters every class, ignoring failures; the type library stays registered.
    HRESULT unregisterServer();
    // Releases the cached class factories (while the lock count they hold still exists).
    void releaseFactories();

    // The classes are served from the file that holds this address: the module's own entry
    // point, which its registration passes before it registers.
    void servedFrom(const void* entryPoint) { m_anchor = entryPoint; }
    // The full path of the file the classes are served from.
    std::string libraryPath() const;

    HRESULT registerClass(const ClassEntry& entry) const;
    HRESULT unregisterClass(const ClassEntry& entry) const;

private:
    LibraryInfo m_library;
    std::vector<ClassEntry> m_classes;
    std::vector<ComPtr<IClassFactory>> m_factories;
    const void* m_anchor;
    ModuleLock& m_lock;
    std::mutex m_factoryMutex;
};

// Creators for the class table.
template <typename T> HRESULT createPlain(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ComObject<T>* object = nullptr;
    if (const HRESULT hr = ComObject<T>::CreateInstance(&object); FAILED(hr))
        return hr;
    return queryNew(object, riid, ppv);
}

template <typename T> HRESULT createAggregatable(IUnknown* outer, REFIID riid, void** ppv) {
    if (!outer)
        return createPlain<T>(nullptr, riid, ppv);
    if (riid != IUnknown::uuid)
        return CLASS_E_NOAGGREGATION;
    ComAggObject<T>* object = nullptr;
    if (const HRESULT hr = ComAggObject<T>::CreateInstance(outer, &object); FAILED(hr))
        return hr;
    return queryNew(object, riid, ppv);
}

} // namespace com
