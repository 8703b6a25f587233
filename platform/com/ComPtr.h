// Smart interface pointer: AddRef on copy, Release on destruction.
#pragma once

#include "platform/com/Unknown.h"

#include <utility>

namespace com {

template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p) { // adds a reference
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& o)
        : ComPtr(static_cast<T*>(o.get())) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) {
        ComPtr(p).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr attach(T* p) {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    T* detach() { return std::exchange(m_p, nullptr); }
    void reset() {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Out-parameter use: the previous pointer is released first.
    T** put() {
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // Hands out a new reference (for out-parameters of server members).
    T* copy() const {
        if (m_p)
            m_p->AddRef();
        return m_p;
    }

    template <typename U> ComPtr<U> query() const {
        ComPtr<U> r;
        if (m_p)
            m_p->QueryInterface(U::uuid, r.putVoid());
        return r;
    }
    template <typename U> HRESULT query(ComPtr<U>& out) const {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(U::uuid, out.putVoid());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// The controlling IUnknown of any interface pointer, for identity comparisons.
inline ComPtr<IUnknown> identity(IUnknown* p) {
    ComPtr<IUnknown> r;
    if (p)
        p->QueryInterface(IUnknown::uuid, r.putVoid());
    return r;
}

// Whether two interface pointers reach one object; never for a null pointer.
inline bool sameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b)
        return false;
    const ComPtr<IUnknown> first = identity(a);
    return first && first.get() == identity(b).get();
}

} // namespace com
