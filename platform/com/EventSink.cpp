/*
 * Delivers COM events to plain functions on the client side. Handlers are stored under a DISPID, a
 * name being resolved to one first, and registration accepts only members of the outgoing
 * interface. When the source calls Invoke, the matching handler runs inside guard with an
 * EventArgs view of the raw parameters, and a failure goes back as an HRESULT with EXCEPINFO.
 * Advising a sink returns a Connection that must be kept as long as events are wanted, since its
 * end unadvises.
 */
#include "platform/com/EventSink.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <string>

namespace com {

namespace {

// The system's text for the code comes first, with what in parentheses after it; a code without a
// system text leaves what alone as the message.
[[noreturn]] void throwFor(HRESULT hr, const std::string& what) {
    const std::string text = systemMessage(hr);
    throw Error(hr, text.empty() ? what : text + " (" + what + ")");
}

bool hasEvent(const InterfaceInfo& events, DISPID id) {
    return std::any_of(events.members.begin(), events.members.end(),
                       [id](const DispMember& m) { return m.id == id; });
}

} // namespace

// ---- EventArgs ---------------------------------------------------------------------------------

VARIANT& EventArgs::raw(std::size_t i) {
    if (i >= size())
        throwFor(DISP_E_BADPARAMCOUNT, "event argument " + std::to_string(i));
    // DISPPARAMS holds the last argument first: of three arguments, number 0 sits in rgvarg[2] and
    // number 2 in rgvarg[0].
    return m_params.rgvarg[size() - 1 - i];
}

Variant EventArgs::operator[](std::size_t i) const {
    if (i >= size())
        throwFor(DISP_E_BADPARAMCOUNT, "event argument " + std::to_string(i));
    Variant value;
    // Unlike raw, this gives a copy with any reference followed, so changing the returned Variant
    // does not answer the raiser; answer does that.
    check(VariantCopyInd(&value, &m_params.rgvarg[size() - 1 - i]));
    return value;
}

void EventArgs::answer(std::size_t i, const VARIANT& value) {
    if (const HRESULT hr = disp::assignByRef(raw(i), value); FAILED(hr))
        throwFor(hr, "answer to event argument " + std::to_string(i));
}

void EventArgs::setResult(const VARIANT& value) {
    // VariantCopy clears its target before copying, so the source must pass an initialised
    // VARIANT.
    if (m_result)
        check(VariantCopy(m_result, &value));
}

// ---- EventSinkImpl -----------------------------------------------------------------------------

ModuleLock& EventSinkImpl::moduleLock() {
    static ModuleLock lock;
    return lock;
}

EventSinkImpl& EventSinkImpl::on(std::string_view event, EventHandler handler) {
    const DISPID id = findDispId(m_events, toUtf16(event));
    if (id == DISPID_UNKNOWN)
        throwFor(DISP_E_UNKNOWNNAME, std::string(event) + " of " + m_events.name);
    return on(id, std::move(handler));
}

EventSinkImpl& EventSinkImpl::on(DISPID id, EventHandler handler) {
    if (!hasEvent(m_events, id))
        throwFor(DISP_E_MEMBERNOTFOUND, std::to_string(id) + " of " + m_events.name);
    // Replacing in place keeps at most one entry per DISPID, which lets Invoke stop at the first
    // match.
    const auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                                 [id](const auto& h) { return h.first == id; });
    if (it != m_handlers.end())
        it->second = std::move(handler);
    else
        m_handlers.emplace_back(id, std::move(handler));
    return *this;
}

Connection EventSinkImpl::advise(IUnknown* source) {
    return com::advise(source, m_events.iid, static_cast<IDispatch*>(this));
}

HRESULT EventSinkImpl::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT EventSinkImpl::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT EventSinkImpl::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                     DISPID* rgDispId) {
    return dispGetIDsOfNames(m_events, rgszNames, cNames, rgDispId);
}

HRESULT EventSinkImpl::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                              DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                              UINT*) {
    apartment().check("Invoke");
    // Unknown events are refused before the handler lookup, so the source can tell them from a
    // known event that has no handler, which succeeds below.
    if (!(wFlags & DISPATCH_METHOD) || !hasEvent(m_events, dispIdMember))
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    DISPPARAMS& params = pDispParams ? *pDispParams : none;
    if (params.cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    const auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                                 [dispIdMember](const auto& h) { return h.first == dispIdMember; });
    if (it == m_handlers.end())
        return S_OK;
    // Registering another event from inside the handler may also reallocate m_handlers, so the
    // iterator is not used once the handler runs.
    const EventHandler handler = it->second; // the handler may replace itself
    const HRESULT hr = guard(m_events.iid, GUID_NULL, [&] {
        EventArgs args(params, pVarResult);
        handler(args);
        return S_OK;
    });
    return FAILED(hr) ? invokeFailure(hr, pExcepInfo) : hr;
}

// ---- Connection --------------------------------------------------------------------------------

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The old subscription must end while its point and cookie are still here; overwriting
        // them first would leave the sink advised with no way to undo it.
        disconnect();
        m_point = std::move(other.m_point);
        m_cookie = std::exchange(other.m_cookie, 0);
    }
    return *this;
}

void Connection::disconnect() {
    if (!m_point)
        return;
    // A point whose source has gone no longer holds the cookie: nothing is left to undo.
    static_cast<void>(m_point->Unadvise(m_cookie));
    // Clearing the point makes a second call do nothing, such as the destructor's after an
    // explicit disconnect.
    m_point = nullptr;
    m_cookie = 0;
}

Connection advise(IUnknown* source, const IID& events, IUnknown* sink) {
    const std::string what = "events " + toString(events);
    if (!source || !sink)
        throwFor(E_POINTER, what);
    ComPtr<IConnectionPointContainer> container;
    if (const HRESULT hr =
            source->QueryInterface(IConnectionPointContainer::uuid, container.putVoid());
        FAILED(hr))
        throwFor(hr, what);
    ComPtr<IConnectionPoint> point;
    if (const HRESULT hr = container->FindConnectionPoint(events, point.put()); FAILED(hr))
        throw Error(hr, "The object raises no " + what);
    DWORD cookie = 0;
    if (const HRESULT hr = point->Advise(sink, &cookie); FAILED(hr))
        throw Error(hr, "Cannot connect to the " + what);
    return Connection(std::move(point), cookie);
}

} // namespace com
