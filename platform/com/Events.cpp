/*
 * Implements the source side of COM events: connection points that hold sinks and raise events at
 * them, and enumerators over connections and points. Advise stores a sink's dispatch pointer, fire
 * calls Invoke on each stored sink in turn, and Unadvise or detach lets sinks go. Foreign code can
 * run whenever a sink is called or released and may come back into the point, so the sink list is
 * copied or brought up to date first. Reference counts also drive the module lock, which both
 * points and enumerators use to keep the server loaded.
 */
#include "platform/com/Events.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

namespace com {

namespace {

// A connection as an enumerator hands it out.
struct Connected {
    ComPtr<IUnknown> sink;
    DWORD cookie;
};

// The caller gets a reference of its own in pUnk and must release it, independently of the
// snapshot.
void handOut(const Connected& c, CONNECTDATA* out) {
    out->pUnk = c.sink.copy();
    out->dwCookie = c.cookie;
}
void handOut(const ComPtr<IConnectionPoint>& point, IConnectionPoint** out) {
    *out = point.copy();
}

// An enumerator of IEnum over items copied once and shared with its clones.
template <typename IEnum, typename Item, typename Stored> class SnapshotEnum final : public IEnum {
public:
    using Items = std::shared_ptr<const std::vector<Stored>>;

    static HRESULT create(ModuleLock& lock, Items items, std::size_t position, IEnum** out) {
        auto* e = new (std::nothrow) SnapshotEnum(lock, std::move(items), position);
        if (!e)
            return E_OUTOFMEMORY;
        // Construction leaves the count at 0; this first reference belongs to the caller.
        e->AddRef();
        *out = e;
        return S_OK;
    }
    SnapshotEnum(const SnapshotEnum&) = delete;
    SnapshotEnum& operator=(const SnapshotEnum&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IUnknown::uuid && riid != IEnum::uuid)
            return E_NOINTERFACE;
        *ppv = static_cast<IEnum*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override {
        m_apartment.check("AddRef");
        return ULONG(++m_refs);
    }
    ULONG Release() override {
        m_apartment.check("Release");
        // The count is kept in a local because m_refs is gone after the delete.
        const LONG count = --m_refs;
        if (count == 0)
            delete this;
        return ULONG(count);
    }

    HRESULT Next(ULONG celt, Item* items, ULONG* fetched) override {
        // The fetched pointer may be null only when exactly one item is asked for; otherwise a
        // caller could not tell how many entries were filled.
        if (!items || (celt != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        // With three items and the position at 1, asking for five hands out two, leaves the
        // position at 3 and answers S_FALSE.
        for (; n < celt && m_position < m_items->size(); ++n, ++m_position)
            handOut((*m_items)[m_position], &items[n]);
        if (fetched)
            *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        const std::size_t left = m_items->size() - m_position;
        // Capping the step keeps m_position at or below the item count, so the subtraction above
        // cannot wrap around. With two items left, skipping five moves by two and answers S_FALSE.
        m_position += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        // The clone shares the same immutable items but has its own position, starting where this
        // enumerator stands now.
        return create(m_lock, m_items, m_position, ppEnum);
    }

private:
    SnapshotEnum(ModuleLock& lock, Items items, std::size_t position)
        : m_lock(lock), m_items(std::move(items)), m_position(position) {
        m_lock.lock();
    }
    ~SnapshotEnum() { m_lock.unlock(); }

    LONG m_refs = 0;
    ModuleLock& m_lock;
    Items m_items;
    std::size_t m_position;
    ThreadAffinity m_apartment;
};

using ConnectionsEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, Connected>;
using PointsEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>>;

} // namespace

// On success the count is 1 and stands for the container's reference, which holdLock leaves out,
// so a new point does not lock the server yet.
HRESULT ConnectionPoint::create(const IID& events, IConnectionPointContainer* container,
                                ModuleLock& lock, ConnectionPoint** out, std::size_t slotCount) {
    if (!out)
        return E_POINTER;
    try {
        *out = new ConnectionPoint(events, container, lock, slotCount);
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    (*out)->AddRef();
    return S_OK;
}

ConnectionPoint::ConnectionPoint(const IID& events, IConnectionPointContainer* container,
                                 ModuleLock& lock, std::size_t slotCount)
    : m_iid(events), m_container(container), m_lock(lock), m_slots(slotCount) {
    // Slots exist from the start with fixed cookies: a slotCount of 3 gives empty entries 1, 2 and
    // 3. A count of 0 leaves the list empty, to grow in connect.
    for (std::size_t i = 0; i < slotCount; ++i)
        m_sinks.push_back({DWORD(i + 1), nullptr});
}

ConnectionPoint::~ConnectionPoint() {
    if (m_locked)
        m_lock.unlock();
}

// The server is locked while references other than the source's are held.
void ConnectionPoint::holdLock() {
    // With the source's reference alone, 1 - 1 = 0 and the server is not locked; a first client
    // makes it 2 - 1 = 1 and locks it. Comparing with m_locked means lock and unlock are called
    // only on a change, so they stay paired.
    const bool wanted = m_refs - (m_containerHeld ? 1 : 0) > 0;
    if (wanted == m_locked)
        return;
    m_locked = wanted;
    if (wanted)
        m_lock.lock();
    else
        m_lock.unlock();
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IUnknown::uuid && riid != IConnectionPoint::uuid)
        return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ConnectionPoint::AddRef() {
    m_apartment.check("AddRef");
    const LONG count = ++m_refs;
    holdLock();
    return ULONG(count);
}

ULONG ConnectionPoint::Release() {
    m_apartment.check("Release");
    const LONG count = --m_refs;
    // Must come before the delete, since it reads members and gives the lock back when the last
    // counted reference goes.
    holdLock();
    if (count == 0)
        delete this;
    return ULONG(count);
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID)
        return E_POINTER;
    *pIID = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = m_container;
    if (!m_container)
        return E_UNEXPECTED;
    // The point keeps only an uncounted pointer to its container, so the caller's reference has to
    // be added here.
    m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    m_apartment.check("Advise");
    if (!pdwCookie)
        return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink)
        return E_POINTER;
    if (!m_container)
        return CONNECT_E_CANNOTCONNECT;
    void* events = nullptr;
    const HRESULT asked = pUnkSink->QueryInterface(m_iid, &events);
    if (FAILED(asked) || !events) {
        // A sink failing with E_FAIL gets E_FAIL back from a slotted point but
        // CONNECT_E_CANNOTCONNECT from a growing one. E_NOINTERFACE, or success with a null
        // pointer, gives CONNECT_E_CANNOTCONNECT in both.
        const bool passOn = m_slots && FAILED(asked) && asked != E_NOINTERFACE;
        return passOn ? asked : CONNECT_E_CANNOTCONNECT;
    }
    // An outgoing interface is a dispinterface: its pointer is an IDispatch.
    return connect(ComPtr<IDispatch>::attach(static_cast<IDispatch*>(events)), pdwCookie);
}

HRESULT ConnectionPoint::connect(ComPtr<IDispatch> sink, DWORD* pdwCookie) {
    if (!m_slots) {
        // The counter is raised before use and not lowered by Unadvise, so cookies start at 1 and
        // a removed sink's cookie is not handed to the next one.
        m_sinks.push_back({++m_lastCookie, std::move(sink)});
        *pdwCookie = m_lastCookie;
        return S_OK;
    }
    const auto free =
        std::find_if(m_sinks.begin(), m_sinks.end(), [](const Sink& s) { return !s.dispatch; });
    if (free == m_sinks.end())
        return CONNECT_E_ADVISELIMIT; // the sink is released on the way out
    // The slot keeps its cookie across sinks: if slots 1 and 3 are taken, the new sink goes into
    // slot 2 and gets cookie 2, even if an earlier sink had it.
    free->dispatch = std::move(sink);
    *pdwCookie = free->cookie;
    return S_OK;
}

bool ConnectionPoint::hasSinks() const {
    // An empty list is not a sufficient test, because a slotted point keeps entries without a
    // sink.
    return std::any_of(m_sinks.begin(), m_sinks.end(),
                       [](const Sink& s) { return bool(s.dispatch); });
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
    m_apartment.check("Unadvise");
    const auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                                 [dwCookie](const Sink& s) { return s.cookie == dwCookie; });
    if (it == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
    // Releasing the sink may destroy it and call back into this point, so the reference is held
    // until the entry has been emptied or erased.
    const ComPtr<IDispatch> leaving = std::move(it->dispatch); // released after the list is right
    if (!m_slots)
        m_sinks.erase(it);
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    try {
        auto items = std::make_shared<std::vector<Connected>>();
        // Free slots are left out. The snapshot holds its own references, so a later Unadvise
        // neither shortens the enumeration nor invalidates its pointers.
        for (const Sink& s : m_sinks)
            if (s.dispatch)
                items->push_back({ComPtr<IUnknown>(s.dispatch.get()), s.cookie});
        return ConnectionsEnum::create(m_lock, std::move(items), 0, ppEnum);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ConnectionPoint::fire(DISPID id, std::span<const VARIANT> reversedArgs) const {
    return fire(id, reversedArgs, nullptr);
}

HRESULT ConnectionPoint::fire(DISPID id, std::span<const VARIANT> reversedArgs,
                              Variant* lastResult) const {
    m_apartment.check("an event");
    // Handlers may advise or unadvise while the event runs, which would invalidate an iteration
    // over m_sinks. The copied references also keep each sink alive until the loop is done.
    std::vector<ComPtr<IDispatch>> sinks;
    sinks.reserve(m_sinks.size());
    for (const Sink& s : m_sinks)
        if (s.dispatch)
            sinks.push_back(s.dispatch);

    std::optional<Error> firstFailure;
    for (const auto& sink : sinks) {
        // A fresh shallow copy for each sink means that one overwriting its argument array does
        // not affect the next. By-reference entries still point to the same variable, which is how
        // an answer reaches later sinks and the raiser.
        std::vector<VARIANT> args(reversedArgs.begin(), reversedArgs.end()); // views
        DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
        Variant result;
        EXCEPINFO excep{};
        UINT argErr = 0;
        const HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                        &result, &excep, &argErr);
        if (SUCCEEDED(hr) && lastResult)
            *lastResult = result;
        if (SUCCEEDED(hr) || hr == DISP_E_MEMBERNOTFOUND)
            continue;
        Error failure = invokeError(hr, excep);
        if (!firstFailure)
            firstFailure = std::move(failure);
    }
    if (!firstFailure)
        return S_OK;
    // Set only after the last sink has run, because a later sink's call could replace the thread's
    // error information.
    setErrorInfo(m_iid, firstFailure->source(), firstFailure->what());
    return firstFailure->hr();
}

void ConnectionPoint::detach() {
    // Cleared before the sinks are released, so a sink that calls Advise on its way out is refused
    // instead of joining a list that is being given up.
    m_container = nullptr;
    m_containerHeld = false; // the source's reference is a plain one from now on
    // With only the source's reference left, the wanted state goes from 1 - 1 = 0 to 1 - 0 = 1, so
    // the lock is taken until the source drops that reference too.
    holdLock();
    const std::vector<Sink> leaving = std::move(m_sinks); // released after the list is empty
    m_sinks.clear();
}

HRESULT createEnumConnectionPoints(ModuleLock& lock, std::vector<ComPtr<IConnectionPoint>> points,
                                   IEnumConnectionPoints** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    try {
        // The vector was passed by value and is moved on, so its references pass to the snapshot
        // without being counted again.
        auto items =
            std::make_shared<const std::vector<ComPtr<IConnectionPoint>>>(std::move(points));
        return PointsEnum::create(lock, std::move(items), 0, ppEnum);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
