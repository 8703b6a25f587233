// Owned objects: a child object of the server (property list, annotation, collection, ...) that,
// while attached to an owner, forwards its reference counting to that owner, so that a client's
// reference to any child keeps the whole tree above it alive. Also the ownership rules that
// attach and detach children, and the bodies of the collections' Add and Remove.
#pragma once

#include "DataRed/ServerObject.h"
#include "common/Assert.h"
#include "common/DebugTrace.h"
#include "platform/com/ComPtr.h"

#include <new>
#include <vector>

namespace mirl {

// Answered by every owned object of this server with its TOwnedBase, without adding a reference:
// how the server finds the implementation behind an interface pointer, and tells its own objects
// from others.
inline constexpr IID IID_OwnedImplementation = com::guid("6F0C2B4E-3D1A-4E58-9C7B-2A5D8E1F4C30");

// The fields the ownership rules rely on.
class TOwnedBase : public com::ObjectRoot {
public:
    IUnknown* m_Owner = nullptr; // the owner's controlling IUnknown while attached; not counted

    virtual IUnknown* GetControllingUnknown() = 0;

protected:
    ~TOwnedBase() = default;
};

// The implementation behind an interface pointer made by this server, or null.
TOwnedBase* implOf(IUnknown* p);

// Base of the owned classes: the server object facilities over TOwnedBase.
template <typename Default, const com::CoclassInfo& Coclass>
using TOwnedObjectImpl = TServerObject<Default, Coclass, TOwnedBase>;

// T provides: `Interfaces`, `static constexpr const char* className`, and optionally
// FinalConstruct / FinalRelease.
template <typename T> class CComOwnedObject final : public T {
public:
    CComOwnedObject() {
        T::moduleLock().lock();
        common::debugTrace("CComOwnedObject<%s>(): %x", T::className, traceAddress());
    }
    CComOwnedObject(const CComOwnedObject&) = delete;
    CComOwnedObject& operator=(const CComOwnedObject&) = delete;
    ~CComOwnedObject() {
        this->m_dwRef = 1; // references taken and dropped during teardown cannot destroy it again
        T::FinalRelease();
        T::moduleLock().unlock();
        common::debugTrace("~CComOwnedObject<%s>(): %x", T::className, traceAddress());
    }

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
        AddRef();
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

// Attaches child to parent: the parent takes (childRefCount - 1) references for the child's
// outside holders. Raises if the child already has an owner.
void AcceptChild(TOwnedBase* parent, TOwnedBase* child, LONG childRefCount);
// Detaches child from parent, handing back (childRefCount - 1) references. Raises if the child
// is not the parent's.
void DetachChild(TOwnedBase* parent, TOwnedBase* child, LONG childRefCount);

// A member child: created in the owner's FinalConstruct, held in a member until FinalRelease.
template <typename T> class MemberChild {
public:
    // Creates the child (count 1, owner set). The condition text names the member for the check
    // that the child holds one reference and the owner none.
    HRESULT create(TOwnedBase* owner, const char* constructedCheck) {
        CComOwnedObject<T>* child = nullptr;
        if (const HRESULT hr = CComOwnedObject<T>::CreateInstance(&child); FAILED(hr))
            return hr;
        child->AddRef();
        child->m_Owner = owner->GetControllingUnknown();
        m_child = child;
        MIRL_ASSERTE_TEXT(child->m_dwRef == 1 && owner->m_dwRef == 0, constructedCheck);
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

private:
    CComOwnedObject<T>* m_child = nullptr;
};

// Shared conversion of the array setters: a VARIANT holding (directly or by reference) a
// one-dimensional array of at least two I2, I4, R4 or R8 elements replaces `array` with its
// elements as 32-bit integers (reals truncated toward zero). Other element types leave `array`
// unchanged and succeed; no array, more dimensions or fewer elements give E_INVALIDARG.
HRESULT UnloadSafeArrayLongsInVariant(const VARIANT& value, std::vector<LONG>& array);

} // namespace mirl
