// The shared lifetime of the objects of one project index: the index, the raw units, groups,
// analyses, spectra and their collections of one scan live and die together.
//
// The objects point at one another in both directions (a collection at its elements, a spectrum
// at its raw unit and analysis, a raw unit at its index), and each of those links keeps its target
// alive for as long as a caller holds any object of the scan. Rather than count each link (which
// makes cycles that nothing breaks), the objects of one scan count their references together:
// AddRef and Release of any of them move one count of their ScanLifetime, links between objects
// of one lifetime are plain pointers that count nothing, and when the count goes to zero the
// lifetime destroys all its objects at once. A link to an index object of another lifetime joins
// the two lifetimes into one, so every link stays within one lifetime; a link to an object of
// any other kind (a client's) is a counted reference. Tag holds counted references: a Tag that
// holds an object of its own scan keeps that scan alive, as the client asked.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace serialize::index {

class IndexObject;

class ScanLifetime {
public:
    ScanLifetime(const ScanLifetime&) = delete;
    ScanLifetime& operator=(const ScanLifetime&) = delete;

    // A lifetime without objects and references; its first object must be taken at once
    // (ScanObject::createAlone does both).
    static ScanLifetime* create() { return new ScanLifetime; }

    ULONG addRef() { return ULONG(++m_refs); }
    // At zero, destroys every object of the lifetime and the lifetime itself.
    ULONG release() {
        const LONG count = --m_refs;
        if (count != 0 || m_dying)
            return ULONG(count > 0 ? count : 0);
        destroyAll();
        return 0;
    }

    // Makes room to adopt one more object, so that adopt cannot fail.
    void prepareToAdopt() {
        if (m_members.size() == m_members.capacity())
            m_members.reserve(std::max<std::size_t>(16, 2 * m_members.size()));
    }
    // Takes an object that has no lifetime yet.
    void adopt(IndexObject& member);
    // Makes the lifetimes of a and b one (the smaller joins the larger, counts added, the room
    // of each kept).
    static void join(IndexObject& a, IndexObject& b);

    std::size_t size() const { return m_members.size(); }

    // Room for an object made in place (ScanObject::create), given back with the lifetime's
    // when the lifetime goes: a scan's many objects are not allocated one by one.
    // The alignment is a power of two.
    void* allocate(std::size_t size, std::size_t alignment) {
        const std::size_t skip = -reinterpret_cast<std::uintptr_t>(m_free) & (alignment - 1);
        if (m_free && skip + size <= m_left) {
            std::byte* const room = m_free + skip;
            m_free = room + size;
            m_left -= skip + size;
            return room;
        }
        return allocateInNewBlock(size, alignment);
    }
    // A copy of text in the lifetime's room, valid for as long as the lifetime (or the one it
    // joins) lives.
    std::string_view keep(std::string_view text);
    // A value that needs no destruction, made in the lifetime's room, valid as long as keep's.
    template <typename T, typename... A>
    requires std::is_trivially_destructible_v<T> T& make(A&&... a) {
        return *new (allocate(sizeof(T), alignof(T))) T{std::forward<A>(a)...};
    }

    // Makes room for this many more objects.
    void reserve(std::size_t count) { m_members.reserve(m_members.size() + count); }

private:
    ScanLifetime() = default;
    ~ScanLifetime() = default;

    // The last release: the objects and the lifetime go.
    void destroyAll();
    void* allocateInNewBlock(std::size_t size, std::size_t alignment);
    // join of two lifetimes that are not yet one.
    static void joinApart(ScanLifetime& kept, ScanLifetime& joined);

    LONG m_refs = 0;
    bool m_dying = false;
    std::vector<IndexObject*> m_members;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_free = nullptr; // in the last block
    std::size_t m_left = 0;
};

// The library-internal side of every index object: which lifetime it belongs to. The rest of the
// library reaches an object's C++ class from an interface pointer with indexObjectOf and a cast.
class IndexObject {
public:
    IndexObject() = default;
    IndexObject(const IndexObject&) = delete;
    IndexObject& operator=(const IndexObject&) = delete;

    ScanLifetime& lifetime() const { return *m_lifetime; }

protected:
    virtual ~IndexObject() = default;

private:
    friend class ScanLifetime;
    virtual void destroy() = 0;

    ScanLifetime* m_lifetime = nullptr;
};

inline void ScanLifetime::adopt(IndexObject& member) {
    m_members.push_back(&member);
    member.m_lifetime = this;
}

inline void ScanLifetime::join(IndexObject& a, IndexObject& b) {
    if (a.m_lifetime != b.m_lifetime)
        joinApart(*a.m_lifetime, *b.m_lifetime);
}

// The index object behind an interface pointer; null for an object of another kind.
template <typename I> IndexObject* indexObjectOf(I* p) {
    return p ? dynamic_cast<IndexObject*>(p) : nullptr;
}
// The C++ class behind an interface pointer; null for another class.
template <typename T, typename I> T* classOf(I* p) {
    return p ? dynamic_cast<T*>(p) : nullptr;
}

// An index object of class T (an automation class that derives from IndexObject): its references
// are its lifetime's.
template <typename T> class ScanObject final : public T {
public:
    // A new object in `lifetime`, with a reference for the caller.
    template <typename... A>
    static com::ComPtr<ScanObject> create(ScanLifetime& lifetime, A&&... a) {
        // The room of an object whose construction fails stays with the lifetime.
        lifetime.prepareToAdopt();
        auto* object = new (lifetime.allocate(sizeof(ScanObject), alignof(ScanObject)))
            ScanObject(std::forward<A>(a)...);
        object->m_inPlace = true;
        lifetime.adopt(*object);
        return firstReference(object);
    }
    // A new object in `lifetime` without a reference of its own: for an object that the caller
    // links at once from an object of the lifetime it holds (the lifetime keeps it either way).
    // Default-initialized, not zeroed first: T's members initialize themselves.
    static ScanObject& make(ScanLifetime& lifetime) {
        static_assert(
            !requires(T & t) { t.created(); }, "an object that makes its own: create");
        lifetime.prepareToAdopt();
        auto* object = new (lifetime.allocate(sizeof(ScanObject), alignof(ScanObject)))
            ScanObject(DefaultInitialized{});
        object->m_inPlace = true;
        lifetime.adopt(*object);
        return *object;
    }
    // A new object in a lifetime of its own.
    template <typename... A> static com::ComPtr<ScanObject> createAlone(A&&... a) {
        const auto destroy = [](ScanObject* p) { delete p; };
        auto object = std::unique_ptr<ScanObject, decltype(destroy)>(
            new ScanObject(std::forward<A>(a)...), destroy);
        ScanLifetime::create()->adopt(*object);
        return firstReference(object.release());
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!com::findInterface<T>(this, riid, ppv))
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return this->lifetime().addRef(); }
    ULONG Release() override { return this->lifetime().release(); }

private:
    // The object in its lifetime, with a reference; then what it makes of its own (its
    // collections), in the same lifetime.
    static com::ComPtr<ScanObject> firstReference(ScanObject* object) {
        com::ComPtr<ScanObject> held(object);
        if constexpr (requires(T & t) { t.created(); })
            held->created();
        return held;
    }
    template <typename... A> explicit ScanObject(A&&... a) : T(std::forward<A>(a)...) {
        T::moduleLock().lock();
    }
    // T default-initialized (T() would zero it first).
    struct DefaultInitialized {};
    explicit ScanObject(DefaultInitialized) { T::moduleLock().lock(); }
    ~ScanObject() override { T::moduleLock().unlock(); }
    void destroy() override {
        if (m_inPlace)
            this->~ScanObject();
        else
            delete this;
    }

    bool m_inPlace = false; // made in its lifetime's room, which it does not free
};

// A link from one index object to another: within one lifetime a plain pointer, to an object of
// another kind a counted reference. One pointer wide: the lowest bit of the pointer (an interface
// pointer is pointer-aligned) marks a counted reference.
template <typename I> class Link {
public:
    Link() = default;
    Link(Link&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    Link& operator=(Link&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_bits, 0));
        return *this;
    }
    ~Link() { reset(0); }

    // Points the link of `owner` at p, joining p's lifetime to the owner's when p is an index
    // object. Given as its index class, p is known to be one without asking its type.
    template <typename T>
    requires std::is_convertible_v<T*, I*>
    void set(IndexObject& owner, T* p) {
        I* const target = p;
        if (!target) {
            reset(0);
            return;
        }
        if constexpr (std::is_base_of_v<IndexObject, T>) {
            ScanLifetime::join(owner, *p);
        } else if (IndexObject* member = indexObjectOf(target)) {
            ScanLifetime::join(owner, *member);
        } else {
            // The new reference is taken before the old one goes: they may be the same object.
            target->AddRef();
            reset(bitsOf(target) | counted);
            return;
        }
        reset(bitsOf(target));
    }
    I* get() const { return reinterpret_cast<I*>(m_bits & ~counted); }
    explicit operator bool() const { return m_bits != 0; }
    // A new reference, for handing out.
    I* copy() const { return com::ComPtr<I>(get()).detach(); }

private:
    static constexpr std::uintptr_t counted = 1;
    static_assert(alignof(I) > counted, "the marking bit is free in an interface pointer");

    static std::uintptr_t bitsOf(I* p) { return reinterpret_cast<std::uintptr_t>(p); }
    // Holds bits, releasing the reference held before, if any, last.
    void reset(std::uintptr_t bits) {
        const std::uintptr_t old = std::exchange(m_bits, bits);
        if (old & counted)
            reinterpret_cast<I*>(old & ~counted)->Release();
    }

    std::uintptr_t m_bits = 0;
};

} // namespace serialize::index
