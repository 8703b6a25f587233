// Outgoing (event) interfaces on the source side: the connection point interfaces, one point per
// outgoing interface holding its sinks, the container a source class derives from, and the typed
// raiser that each described dispinterface gets (Name::Raiser, see IdlDeclare.h). Events are
// raised synchronously, on the source's thread, through each sink's IDispatch::Invoke.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

struct CONNECTDATA {
    IUnknown* pUnk = nullptr;
    DWORD dwCookie = 0;
};

struct IConnectionPointContainer;

struct IEnumConnections : IUnknown {
    static constexpr IID uuid = com::guid("B196B287-BAB4-101A-B69C-00AA00341D07");
    static constexpr const char* name = "IEnumConnections";

    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID uuid = com::guid("B196B286-BAB4-101A-B69C-00AA00341D07");
    static constexpr const char* name = "IConnectionPoint";

    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID uuid = com::guid("B196B285-BAB4-101A-B69C-00AA00341D07");
    static constexpr const char* name = "IEnumConnectionPoints";

    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID uuid = com::guid("B196B284-BAB4-101A-B69C-00AA00341D07");
    static constexpr const char* name = "IConnectionPointContainer";

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IConnectionPointContainer*>(self);
        return true;
    }

protected:
    ~IConnectionPointContainer() = default;
};

namespace com {

// One outgoing interface of a source object: its sinks in the order they were advised, each with
// a cookie that is never 0 and never given twice by one point. Advise asks the sink for the
// outgoing interface and refuses one that does not answer it (CONNECT_E_CANNOTCONNECT); Unadvise
// of a cookie it does not hold answers CONNECT_E_NOCONNECTION. When its source goes, the point
// lets its sinks go and refuses new ones; a client may still hold it. The point holds its
// server's lock only while references other than its source's are held, so that a source the
// server keeps for its whole life (a singleton) does not keep the server loaded.
//
// A point made with a fixed number of slots keeps its sinks in that many slots instead: a sink
// goes into the first free slot and its cookie names the slot (1 to slots); with every slot taken
// Advise answers CONNECT_E_ADVISELIMIT; Unadvise of a slot's cookie empties the slot, also an
// empty one; a failure of the sink's QueryInterface other than E_NOINTERFACE is answered as it
// is. Events go to the sinks in slot order.
class ConnectionPoint final : public IConnectionPoint {
public:
    // A new point (reference count 1, the container's) of `container` for the outgoing interface
    // `events`; it holds `lock` while clients hold references to it. slotCount: 0 for a list that
    // grows, else the fixed number of slots.
    static HRESULT create(const IID& events, IConnectionPointContainer* container, ModuleLock& lock,
                          ConnectionPoint** out, std::size_t slotCount = 0);
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    bool hasSinks() const;

    // Raises event `id` at every sink, in the order they were advised, with the arguments in
    // DISPPARAMS order (the last argument first). Each sink gets its own DISPPARAMS over the same
    // values, so a by-reference argument carries one sink's answer to the next and back to the
    // raiser. A failing sink does not keep the event from the others: the result is S_OK, or the
    // failure of the first sink that failed (its own code: an error number it raised arrives as
    // that number's HRESULT) with its source and description as the thread's error information.
    // A sink that does not know the event (DISP_E_MEMBERNOTFOUND) has not failed. Sinks advised
    // or unadvised while an event is raised count from the next event.
    HRESULT fire(DISPID id, std::span<const VARIANT> reversedArgs) const;
    // The same, passing each sink a result variable: `lastResult` receives the result of every
    // sink whose call succeeded, so the last such sink's result is what it holds at the end; it
    // keeps what it held when no call succeeded.
    HRESULT fire(DISPID id, std::span<const VARIANT> reversedArgs, Variant* lastResult) const;

    // Its source is going: no container any more, and the sinks are let go.
    void detach();

private:
    ConnectionPoint(const IID& events, IConnectionPointContainer* container, ModuleLock& lock,
                    std::size_t slotCount);
    ~ConnectionPoint();

    struct Sink {
        DWORD cookie;
        ComPtr<IDispatch> dispatch; // empty in a free slot
    };

    HRESULT connect(ComPtr<IDispatch> sink, DWORD* pdwCookie);

    void holdLock();

    LONG m_refs = 0;
    bool m_containerHeld = true; // the first reference is the source's until it detaches
    bool m_locked = false;
    IID m_iid;
    IConnectionPointContainer* m_container; // the source, not counted; null once it has gone
    ModuleLock& m_lock;
    std::vector<Sink> m_sinks;
    std::size_t m_slots;
    DWORD m_lastCookie = 0;
    ThreadAffinity m_apartment;
};

// An enumerator over a snapshot of connection points, holding `lock` while it lives.
HRESULT createEnumConnectionPoints(ModuleLock& lock, std::vector<ComPtr<IConnectionPoint>> points,
                                   IEnumConnectionPoints** ppEnum);

namespace disp {

// The VARIANT an event passes for an argument declared as P: scalars, texts, objects, arrays and
// VARIANTs by value (views: the raiser keeps ownership); pointers to them by reference
// (VT_BYREF), so that handlers can answer through them; a null pointer as a missing argument.
template <typename T> constexpr VARTYPE referencedVt() {
    if constexpr (std::is_same_v<T, VARIANT>)
        return VT_VARIANT;
    else if constexpr (std::is_same_v<T, BSTR>)
        return VT_BSTR;
    else if constexpr (IsInterfacePtr<T>::value)
        return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
    else
        return valueVt<T>();
}

template <typename P> VARIANT eventArgument(P value) {
    VARIANT v{};
    if constexpr (std::is_same_v<P, VARIANT>) {
        v = value;
    } else if constexpr (std::is_same_v<P, BSTR>) {
        v.vt = VT_BSTR;
        v.bstrVal = value;
    } else if constexpr (IsInterfacePtr<P>::value) {
        v.vt = referencedVt<P>();
        if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<P>>)
            v.pdispVal = value;
        else
            v.punkVal = value;
    } else if constexpr (std::is_same_v<P, SAFEARRAY*>) {
        VARTYPE element = VT_VARIANT;
        if (value)
            SafeArrayGetVartype(value, &element);
        v.vt = VARTYPE(VT_ARRAY | element);
        v.parray = value;
    } else if constexpr (std::is_same_v<P, SAFEARRAY**>) {
        if (!value) {
            v.vt = VT_ERROR;
            v.scode = DISP_E_PARAMNOTFOUND;
            return v;
        }
        VARTYPE element = VT_VARIANT; // the array's own element type
        if (*value)
            SafeArrayGetVartype(*value, &element);
        v.vt = VARTYPE(VT_BYREF | VT_ARRAY | element);
        v.pparray = value;
    } else if constexpr (std::is_pointer_v<P>) {
        if (!value) {
            v.vt = VT_ERROR;
            v.scode = DISP_E_PARAMNOTFOUND;
            return v;
        }
        v.vt = VARTYPE(VT_BYREF | referencedVt<std::remove_pointer_t<P>>());
        v.byref = value;
    } else {
        storeScalar(v, value);
    }
    return v;
}

template <typename Signature> struct EventSignature;
template <typename... P> struct EventSignature<void(P...)> {
    template <typename... A>
    static HRESULT fire(const ConnectionPoint* point, DISPID id, A&&... a) {
        static_assert(sizeof...(A) == sizeof...(P), "an event takes its declared arguments");
        if (!point || !point->hasSinks())
            return S_OK;
        std::array<VARIANT, sizeof...(P)> reversed{};
        [[maybe_unused]] std::size_t slot = sizeof...(P);
        ((reversed[--slot] = eventArgument<P>(std::forward<A>(a))), ...);
        return point->fire(id, reversed);
    }
};

} // namespace disp

// The base of the generated raisers: each event of a dispinterface is a member of Name::Raiser
// taking the event's declared arguments (converted as a call converts them) and answering what
// ConnectionPoint::fire answers. A raiser of no point raises to nobody.
class EventRaiser {
public:
    explicit EventRaiser(const ConnectionPoint* point) : m_point(point) {}

protected:
    template <typename Signature, typename... A> HRESULT raiseEvent(DISPID id, A&&... args) const {
        return disp::EventSignature<Signature>::fire(m_point, id, std::forward<A>(args)...);
    }

private:
    const ConnectionPoint* m_point;
};

// IConnectionPointContainer of a source class Self for its outgoing interfaces E (dispinterfaces
// described with COM_DISPINTERFACE). Self lists IConnectionPointContainer in its Interfaces and
// answers Self::moduleLock(); a Self that declares `static constexpr std::size_t
// ConnectionSlots = n;` gets points of n fixed slots. A point is made when a client first asks
// for it; until then the events of its interface go nowhere. The source raises with
// raise<E>().Event(arguments...).
template <typename Self, typename... E>
class ConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    ConnectionPointContainerImpl() = default;
    ConnectionPointContainerImpl(const ConnectionPointContainerImpl&) = delete;
    ConnectionPointContainerImpl& operator=(const ConnectionPointContainerImpl&) = delete;
    ~ConnectionPointContainerImpl() {
        for (const auto& point : m_points)
            if (point)
                point->detach();
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        std::vector<ComPtr<IConnectionPoint>> points;
        for (std::size_t i = 0; i < sizeof...(E); ++i) {
            if (const HRESULT hr = ensurePoint(i); FAILED(hr))
                return hr;
            points.emplace_back(m_points[i].get());
        }
        return createEnumConnectionPoints(Self::moduleLock(), std::move(points), ppEnum);
    }

    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (!ppCP)
            return E_POINTER;
        *ppCP = nullptr;
        for (std::size_t i = 0; i < sizeof...(E); ++i) {
            if (Iids[i] != riid)
                continue;
            if (const HRESULT hr = ensurePoint(i); FAILED(hr))
                return hr;
            *ppCP = ComPtr<IConnectionPoint>(m_points[i].get()).detach(); // a new reference
            return S_OK;
        }
        return CONNECT_E_NOCONNECTION;
    }

    // The raiser of the events of Ev, for the source's own members.
    template <typename Ev> typename Ev::Raiser raise() const {
        return typename Ev::Raiser(m_points[indexOf<Ev>()].get());
    }
    // The point of Ev, null until a client asked for it: for events whose sinks answer through
    // the call's result (ConnectionPoint::fire with a result).
    template <typename Ev> const ConnectionPoint* point() const {
        return m_points[indexOf<Ev>()].get();
    }

private:
    static constexpr std::array<IID, sizeof...(E)> Iids{E::uuid...};

    template <typename Ev> static constexpr std::size_t indexOf() {
        static_assert((std::is_same_v<Ev, E> || ...), "not an outgoing interface of this source");
        std::size_t index = 0;
        static_cast<void>(((std::is_same_v<Ev, E> ? true : (++index, false)) || ...));
        return index;
    }

    static constexpr std::size_t fixedSlots() {
        if constexpr (requires { Self::ConnectionSlots; })
            return Self::ConnectionSlots;
        else
            return 0;
    }

    HRESULT ensurePoint(std::size_t i) {
        if (m_points[i])
            return S_OK;
        ConnectionPoint* point = nullptr;
        const HRESULT hr =
            ConnectionPoint::create(Iids[i], this, Self::moduleLock(), &point, fixedSlots());
        if (SUCCEEDED(hr))
            m_points[i] = ComPtr<ConnectionPoint>::attach(point);
        return hr;
    }

    std::array<ComPtr<ConnectionPoint>, sizeof...(E)> m_points;
};

} // namespace com
