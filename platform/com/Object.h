// The server side of the object model: the object root every server object derives from, the
// plain and aggregated object wrappers, interface tables for QueryInterface, and the member
// boundary that turns exceptions into error information and HRESULTs. Objects live on the thread
// that made them (Apartment.h): in debug builds their reference counting checks it.
#pragma once

#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/com/WeakRef.h"

#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace com {

// The lock count of one server library: raised by every live object and by LockServer.
class ModuleLock {
public:
    void lock() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void unlock() { m_count.fetch_sub(1, std::memory_order_relaxed); }
    LONG count() const { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<LONG> m_count{0};
};

// Base of every server object. Derived classes provide
//   using Interfaces = com::InterfaceList<IDefault, IOther, ...>;   default interface first
//   static com::ModuleLock& moduleLock();                            the server's lock count
// and may override FinalConstruct / FinalRelease (called by the wrappers, not virtually).
class ObjectRoot {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // The thread the object was made on, the only one that may use it.
    const ThreadAffinity& apartment() const { return m_apartment; }

    // The object's weak references read null from here on; the wrappers call it first thing in
    // their destructors.
    void expireWeakReferences() {
        if (m_weak)
            m_weak->identity = nullptr;
    }
    // The target the object's weak references share, made on first use.
    const std::shared_ptr<detail::WeakTarget>& weakTarget(IUnknown* identity) {
        if (!m_weak)
            m_weak = std::make_shared<detail::WeakTarget>(detail::WeakTarget{identity});
        return m_weak;
    }

    LONG m_dwRef = 0; // the object's own reference count: plain, objects live in one apartment

protected:
    ~ObjectRoot() { expireWeakReferences(); }

private:
    ThreadAffinity m_apartment;
    std::shared_ptr<detail::WeakTarget> m_weak;
};

template <typename... I> struct InterfaceList {};

namespace detail {
template <typename First, typename... Rest> struct FirstOf { using type = First; };
template <typename Self, typename... I> bool findIn(Self* self, REFIID riid, void** ppv) {
    return (I::queryFrom(self, riid, ppv) || ...);
}
template <typename Self, typename L> struct Finder;
template <typename Self, typename... I> struct Finder<Self, InterfaceList<I...>> {
    using Default = typename FirstOf<I...>::type;
    static bool find(Self* self, REFIID riid, void** ppv) {
        if (riid == IUnknown::uuid) {
            *ppv = static_cast<IUnknown*>(static_cast<Default*>(self));
            return true;
        }
        if (riid == IDispatch::uuid) {
            if constexpr (std::is_base_of_v<IDispatch, Default>) {
                *ppv = static_cast<IDispatch*>(static_cast<Default*>(self));
                return true;
            }
        }
        if constexpr (std::is_base_of_v<ObjectRoot, Self>) {
            if (riid == IWeakReferenceSource::uuid) {
                auto* identity = static_cast<IUnknown*>(static_cast<Default*>(self));
                return SUCCEEDED(detail::makeWeakSource(identity, self->weakTarget(identity), ppv));
            }
        }
        return findIn<Self, I...>(self, riid, ppv);
    }
};
} // namespace detail

// Finds an interface of T without adding a reference; false when T does not answer it.
template <typename T> bool findInterface(T* self, REFIID riid, void** ppv) {
    return detail::Finder<T, typename T::Interfaces>::find(self, riid, ppv);
}
template <typename T> IUnknown* controllingUnknown(T* self) {
    void* p = nullptr;
    findInterface(self, IUnknown::uuid, &p);
    return static_cast<IUnknown*>(p);
}

// QueryInterface of an object of class T from its interface table: a new reference, or
// E_NOINTERFACE and a null pointer.
template <typename T> HRESULT queryInterfaceOf(T* self, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!findInterface<T>(self, riid, ppv))
        return E_NOINTERFACE;
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

// A plain object: counts its own references and destroys itself at the last Release.
template <typename T> class ComObject final : public T {
public:
    template <typename... A> explicit ComObject(A&&... args) : T(std::forward<A>(args)...) {
        T::moduleLock().lock();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    ~ComObject() {
        this->expireWeakReferences();
        this->m_dwRef = 1; // references taken and dropped during teardown cannot destroy it again
        T::FinalRelease();
        T::moduleLock().unlock();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return queryInterfaceOf<T>(this, riid, ppv);
    }
    ULONG AddRef() override {
        this->apartment().check("AddRef");
        return ULONG(++this->m_dwRef);
    }
    ULONG Release() override {
        this->apartment().check("Release");
        const LONG count = --this->m_dwRef;
        if (count == 0)
            delete this;
        return ULONG(count);
    }

    // Creates an object with count 0 and runs its FinalConstruct; the caller takes a reference.
    template <typename... A> static HRESULT CreateInstance(ComObject** pp, A&&... args) {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        ComObject* p = new (std::nothrow) ComObject(std::forward<A>(args)...);
        if (!p)
            return E_OUTOFMEMORY;
        p->m_dwRef = 1; // guards against a FinalConstruct that takes and drops a reference
        const HRESULT hr = p->FinalConstruct();
        p->m_dwRef = 0;
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

    // Creates an object and hands it out as a smart pointer (throws com::Error on failure).
    template <typename... A> static ComPtr<ComObject> create(A&&... args) {
        ComObject* p = nullptr;
        check(CreateInstance(&p, std::forward<A>(args)...));
        return ComPtr<ComObject>(p);
    }
};

// An object that lives as long as the class factory that holds it (SingletonClassFactory in
// Server.h): every reference to it is a lock on its server, and the last Release does not destroy
// it. FinalRelease runs when it is destroyed, after a FinalConstruct that succeeded.
template <typename T> class SingletonObject final : public T {
public:
    SingletonObject() = default;
    SingletonObject(const SingletonObject&) = delete;
    SingletonObject& operator=(const SingletonObject&) = delete;
    ~SingletonObject() {
        this->expireWeakReferences();
        if (m_constructed)
            T::FinalRelease();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return queryInterfaceOf<T>(this, riid, ppv);
    }
    ULONG AddRef() override {
        this->apartment().check("AddRef");
        T::moduleLock().lock();
        return ULONG(++this->m_dwRef);
    }
    ULONG Release() override {
        this->apartment().check("Release");
        const LONG count = --this->m_dwRef;
        T::moduleLock().unlock();
        return ULONG(count);
    }

    // Runs FinalConstruct once; its result.
    HRESULT construct() {
        const HRESULT hr = T::FinalConstruct();
        m_constructed = SUCCEEDED(hr);
        return hr;
    }

private:
    bool m_constructed = false;
};

// The inner part of an aggregated object: its IUnknown members delegate to the outer object.
template <typename T> class ComContainedObject final : public T {
public:
    explicit ComContainedObject(IUnknown* outer) : m_outer(outer) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return m_outer->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_outer->AddRef(); }
    ULONG Release() override { return m_outer->Release(); }
    IUnknown* outer() const { return m_outer; }

private:
    IUnknown* m_outer;
};

// An aggregated object: the non-delegating IUnknown handed to the outer object.
template <typename T> class ComAggObject final : public IUnknown {
public:
    explicit ComAggObject(IUnknown* outer) : m_contained(outer) { T::moduleLock().lock(); }
    ComAggObject(const ComAggObject&) = delete;
    ComAggObject& operator=(const ComAggObject&) = delete;
    ~ComAggObject() {
        m_contained.expireWeakReferences();
        m_dwRef = 1;
        m_contained.FinalRelease();
        T::moduleLock().unlock();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IUnknown::uuid) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (!findInterface<T>(&m_contained, riid, ppv))
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*ppv)->AddRef(); // delegates to the outer object
        return S_OK;
    }
    ULONG AddRef() override {
        m_contained.apartment().check("AddRef");
        return ULONG(++m_dwRef);
    }
    ULONG Release() override {
        m_contained.apartment().check("Release");
        const LONG count = --m_dwRef;
        if (count == 0)
            delete this;
        return ULONG(count);
    }

    static HRESULT CreateInstance(IUnknown* outer, ComAggObject** pp) {
        if (!pp || !outer)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) ComAggObject(outer);
        if (!p)
            return E_OUTOFMEMORY;
        p->m_dwRef = 1;
        const HRESULT hr = p->m_contained.FinalConstruct();
        p->m_dwRef = 0;
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

    T& contained() { return m_contained; }

private:
    LONG m_dwRef = 0;
    ComContainedObject<T> m_contained;
};

// Hands out a new object of a wrapper W (ComObject<T>, ...) as interface riid: the object is
// destroyed when the query fails.
template <typename W> HRESULT queryNew(W* object, REFIID riid, void** ppv) {
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// ---- The member boundary -----------------------------------------------------------------------

// What a member reports as the source of its errors: the ProgID the registry gives for the class's
// CLSID at the moment of the error (none for classes that are never registered).
std::string errorSourceFor(const CLSID& clsid);

// Reports a failure in the form automation clients expect: error information with the interface
// identifier, the class's source and the text; DISP_E_EXCEPTION.
HRESULT reportError(const IID& iid, const CLSID& clsid, const std::string& description);
// Reports a com::Error (a vb::Error among them) with its own HRESULT: error information with the
// interface identifier, the error's source (the class's when it has none) and its text. An error
// number n raised inside a member thus reaches the caller as hresultFromNumber(n).
HRESULT reportError(const IID& iid, const CLSID& clsid, const Error& error);

// Runs a member body, catching exceptions at the boundary. A com::Error (the error numbers of the
// Visual Basic rules and of the database engine among them) is reported with its own HRESULT;
// other std::exception descendants (the framework exception among them) become error information
// and DISP_E_EXCEPTION; an allocation failure becomes E_OUTOFMEMORY. Anything else (an
// assertion's explicit terminate) passes through.
template <typename F> HRESULT guard(const IID& iid, const CLSID& clsid, F&& body) noexcept(false) {
    try {
        return body();
    } catch (const Error& e) {
        return reportError(iid, clsid, e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return reportError(iid, clsid, e.what());
    }
}

// ISupportErrorInfo answering S_OK for one interface (the class's default) and S_FALSE otherwise.
template <typename Default> class SupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == Default::uuid ? S_OK : S_FALSE;
    }
};

} // namespace com
