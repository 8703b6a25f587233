// Owned objects, shared by the servers whose child objects (property lists, annotations,
// collections, chart settings, ...) forward their reference counting to an owner while attached,
// so that a client's reference to any child keeps the whole tree above it alive. Also the
// ownership rules that attach and detach children, and member children made by their owner.
//
// The owned class T provides `Interfaces`, `static constexpr const char* className` and
// `static com::ModuleLock& moduleLock()` (its server's lock count), and may define
// FinalConstruct / FinalRelease. An owner is known by its controlling IUnknown: an owned object
// of the same server, or any other object (a plain or aggregated one).
#pragma once

#include "common/Assert.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Object.h"

#include <cstdint>
#include <new>

namespace common {

// Answered by every owned object with its TOwnedBase, without adding a reference: how a server
// finds the implementation behind an interface pointer, and tells owned objects from others.
inline constexpr IID IID_OwnedImplementation = com::guid("6F0C2B4E-3D1A-4E58-9C7B-2A5D8E1F4C30");

// The fields the ownership rules rely on.
class TOwnedBase : public com::ObjectRoot {
public:
    IUnknown* m_Owner = nullptr; // the owner's controlling IUnknown while attached; not counted

    virtual IUnknown* GetControllingUnknown() = 0;

protected:
    ~TOwnedBase() = default;
};

// The owned implementation behind an interface pointer, or null.
TOwnedBase* implOf(IUnknown* p);

template <typename T> class CComOwnedObject final : public T {
public:
    CComOwnedObject() {
        T::moduleLock().lock();
        common::debugTrace("CComOwnedObject<%s>(): %x", T::className, traceAddress());
    }
    CComOwnedObject(const CComOwnedObject&) = delete;
    CComOwnedObject& operator=(const CComOwnedObject&) = delete;
    ~CComOwnedObject() {
        this->expireWeakReferences();
        this->m_dwRef = 1; // references taken and dropped during teardown cannot destroy it again
        T::FinalRelease();
        T::moduleLock().unlock();
        common::debugTrace("~CComOwnedObject<%s>(): %x", T::className, traceAddress());
    }

    // The object's own interface table: its identity is its own, never the owner's.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_OwnedImplementation) {
            *ppv = static_cast<TOwnedBase*>(this);
            return S_OK;
        }
        if (!com::findInterface<T>(this, riid, ppv))
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*ppv)->AddRef(); // this object, or its weak-reference source
        return S_OK;
    }

    ULONG AddRef() override {
        if (this->m_Owner)
            this->m_Owner->AddRef(); // its result is not used
        MIRL_ASSERTE_TEXT(this->m_dwRef != -1L, "m_dwRef != -1L");
        return ULONG(++this->m_dwRef);
    }

    ULONG Release() override {
        const LONG own = --this->m_dwRef;
        IUnknown* owner = this->m_Owner;
        const ULONG ownerCount = owner ? owner->Release() : 1;
        if (own == 0)
            delete this;
        if (ownerCount == 0)
            return 0; // the owner's destruction may have destroyed this object too
        return ULONG(own);
    }

    IUnknown* GetControllingUnknown() override { return com::controllingUnknown<T>(this); }

    // Server-internal creation: an unattached object with count 0 whose FinalConstruct has run.
    static HRESULT CreateInstance(CComOwnedObject** pp) {
        MIRL_ASSERTE_TEXT(pp != nullptr, "pp != NULL");
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComOwnedObject();
        if (!p)
            return E_OUTOFMEMORY;
        if (const HRESULT hr = p->FinalConstruct(); FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

private:
    unsigned traceAddress() const { return unsigned(reinterpret_cast<uintptr_t>(this)); }
};

// Class-factory creator of an owned class: an object without owner; aggregation is refused.
template <typename T> HRESULT createOwned(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CComOwnedObject<T>* object = nullptr;
    if (const HRESULT hr = CComOwnedObject<T>::CreateInstance(&object); FAILED(hr))
        return hr;
    return com::queryNew(object, riid, ppv);
}

// ---- Ownership rules ---------------------------------------------------------------------------

// Makes `owner` (a controlling IUnknown) the child's owner: it takes (childRefCount - 1)
// references for the child's outside holders. Raises if the child already has an owner.
void AcceptChildOf(IUnknown* owner, TOwnedBase* child, LONG childRefCount);
// Clears the child's owner, handing back (childRefCount - 1) references. Raises if the child is
// not the owner's.
void DetachChildOf(IUnknown* owner, TOwnedBase* child, LONG childRefCount);

// The same for an owner that is an owned object itself; detaching also checks that the owner's
// own count stays above childRefCount.
void AcceptChild(TOwnedBase* parent, TOwnedBase* child, LONG childRefCount);
void DetachChild(TOwnedBase* parent, TOwnedBase* child, LONG childRefCount);

// A member child: created in the owner's FinalConstruct, held in a member until FinalRelease.
template <typename T> class MemberChild {
public:
    // Creates the child with count 1 and `owner` (a controlling IUnknown) as its owner.
    HRESULT create(IUnknown* owner) {
        CComOwnedObject<T>* child = nullptr;
        if (const HRESULT hr = CComOwnedObject<T>::CreateInstance(&child); FAILED(hr))
            return hr;
        child->AddRef();
        child->m_Owner = owner;
        m_child = child;
        return S_OK;
    }
    // The same for an owned owner. The condition text names the member for the check that the
    // child holds one reference and the owner none.
    HRESULT create(TOwnedBase* owner, const char* constructedCheck) {
        if (const HRESULT hr = create(owner->GetControllingUnknown()); FAILED(hr))
            return hr;
        MIRL_ASSERTE_TEXT(m_child->m_dwRef == 1 && owner->m_dwRef == 0, constructedCheck);
        return S_OK;
    }
    // Detaches and destroys the child in the owner's FinalRelease.
    void release(const char* releaseCheck) {
        if (!m_child)
            return;
        MIRL_ASSERTE_TEXT(m_child->m_dwRef == 1, releaseCheck);
        m_child->m_Owner = nullptr;
        CComOwnedObject<T>* child = m_child;
        m_child = nullptr;
        child->Release();
    }

    CComOwnedObject<T>* get() const { return m_child; }
    CComOwnedObject<T>* operator->() const { return m_child; }

    // Hands out the child as interface I with one added reference (counted on the owner).
    template <typename I> HRESULT copyTo(I** out) const {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!m_child)
            return E_FAIL;
        return m_child->QueryInterface(I::uuid, reinterpret_cast<void**>(out));
    }
    // The same into a result slot that must be present and empty; `refused` otherwise.
    template <typename I> HRESULT copyToEmpty(I** out, HRESULT refused = E_INVALIDARG) const {
        if (!out || *out)
            return refused;
        return copyTo(out);
    }

private:
    CComOwnedObject<T>* m_child = nullptr;
};

} // namespace common
