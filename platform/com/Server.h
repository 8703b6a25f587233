// An in-process server library: its class table, cached class factories, lock count and
// self-registration. Each server defines one ServerModule in its shared layers, and the four
// exports of its module (lib<name>.so, the file the classes are registered as served from) call it.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace com {

// What every class object of a server has: its own reference count (it does not hold the
// module) and LockServer, which does.
class ClassFactoryBase : public IClassFactory {
public:
    explicit ClassFactoryBase(ModuleLock& lock) : m_lock(lock) {}
    ClassFactoryBase(const ClassFactoryBase&) = delete;
    ClassFactoryBase& operator=(const ClassFactoryBase&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override;
    HRESULT LockServer(int fLock) override;

protected:
    virtual ~ClassFactoryBase() = default;

private:
    std::atomic<ULONG> m_ref{0};
    ModuleLock& m_lock;
};

// Builds an object for a class factory: outer is the aggregating object or null.
using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
// Makes a class object of a class's own (reference count 0), for a class whose objects its
// factory holds (SingletonClassFactory); null when it cannot be made.
using FactoryMaker = IClassFactory* (*)(ModuleLock& lock);

struct ClassEntry {
    CoclassInfo coclass;
    std::string progId;      // empty: the class has no registration of its own
    std::string description; // empty: the coclass's documentation string is registered
    CreatorFn create;
    FactoryMaker makeFactory = nullptr; // null: an ordinary factory over `create`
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

// The class object of a class with one object per process: it makes the object and runs its
// FinalConstruct when the class object itself is made, keeps that result, and answers every
// creation with the stored failure or with the one object. An outer object gets the object's own
// IUnknown when it asks for IUnknown (no aggregation), CLASS_E_NOAGGREGATION otherwise. The object
// is destroyed with the factory (its server's end, ServerModule::releaseFactories).
template <typename T> class SingletonClassFactory final : public ClassFactoryBase {
public:
    static IClassFactory* make(ModuleLock& lock) {
        return new (std::nothrow) SingletonClassFactory(lock);
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (FAILED(m_created))
            return m_created;
        if (outer && riid != IUnknown::uuid)
            return CLASS_E_NOAGGREGATION;
        return m_object->QueryInterface(riid, ppv);
    }

    // The result of the object's FinalConstruct.
    HRESULT created() const { return m_created; }

private:
    explicit SingletonClassFactory(ModuleLock& lock) : ClassFactoryBase(lock) {
        m_object = new (std::nothrow) SingletonObject<T>;
        m_created = m_object ? m_object->construct() : E_OUTOFMEMORY;
    }
    ~SingletonClassFactory() override { delete m_object; }

    SingletonObject<T>* m_object = nullptr;
    HRESULT m_created = E_UNEXPECTED;
};

} // namespace com
