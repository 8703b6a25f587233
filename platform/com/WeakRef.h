// Weak references: a reference that does not keep its object alive and reads as null once the
// object is gone. Every server object answers IWeakReferenceSource (Object.h); a WeakRef<I> holds
// the object's IWeakReference and gives a counted pointer back while the object lives.
//
//   com::WeakRef<IDispatch> owner(spectrum);   // the spectrum still owns this graph object
//   if (auto s = owner.get()) ...               // null once the spectrum was destroyed
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

#include <memory>

namespace com {

struct IWeakReference : IUnknown {
    static constexpr IID uuid = guid("6C1B7D20-0F9A-4C68-9A3F-2B1E4D5C6A01");
    static constexpr const char* name = "IWeakReference";
    // The object's interface riid with a reference added; S_OK with *ppv null once it is gone.
    virtual HRESULT Resolve(REFIID riid, void** ppv) = 0;

protected:
    ~IWeakReference() = default;
};

struct IWeakReferenceSource : IUnknown {
    static constexpr IID uuid = guid("6C1B7D20-0F9A-4C68-9A3F-2B1E4D5C6A02");
    static constexpr const char* name = "IWeakReferenceSource";
    virtual HRESULT GetWeakReference(IWeakReference** ref) = 0;

protected:
    ~IWeakReferenceSource() = default;
};

namespace detail {
// What an object shares with its weak references: its identity while it lives.
struct WeakTarget {
    IUnknown* identity = nullptr; // null once the object began to go
};
// A new IWeakReferenceSource answered for an object (a tear-off; it keeps the object alive).
HRESULT makeWeakSource(IUnknown* identity, const std::shared_ptr<WeakTarget>& target, void** ppv);
} // namespace detail

// A weak reference of interface I. Empty for null and for an object that answers no
// IWeakReferenceSource.
template <typename I> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(I* object) { reset(object); } // NOLINT: converts like a pointer

    void reset(I* object = nullptr) {
        m_ref = nullptr;
        if (!object)
            return;
        ComPtr<IWeakReferenceSource> source;
        if (SUCCEEDED(object->QueryInterface(IWeakReferenceSource::uuid, source.putVoid())))
            source->GetWeakReference(m_ref.put());
    }
    // The object while it lives, else null.
    ComPtr<I> get() const {
        ComPtr<I> result;
        if (m_ref)
            m_ref->Resolve(I::uuid, result.putVoid());
        return result;
    }
    bool empty() const { return !get(); }

private:
    ComPtr<IWeakReference> m_ref;
};

} // namespace com
