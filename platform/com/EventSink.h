// Events on the client side: a late-bound sink whose handlers are functions, keyed by event name
// or DISPID and checked against the outgoing interface's table, and the subscription that ends
// with its owner.
//
//   auto sink = com::EventSink::create(__EDocSerializer2::info());
//   sink->on("OnOverwrite", [](com::EventArgs& args) { args.answer(2, com::Variant(true)); });
//   const com::Connection connection = sink->advise(serializer.get());
//
// A handler that throws fails that delivery as a member would fail: a com::Error (a vb::Error
// among them) with its own code, source and description, any other exception as
// DISP_E_EXCEPTION, std::bad_alloc as E_OUTOFMEMORY. The source's raise then answers that code
// with the error information (ConnectionPoint::fire), and it decides whether to pass it on; the
// other sinks get the event all the same.
#pragma once

#include "platform/com/Events.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace com {

// The arguments of one event as a handler sees them, in declared order.
class EventArgs {
public:
    explicit EventArgs(DISPPARAMS& params, VARIANT* result = nullptr)
        : m_params(params), m_result(result) {}

    std::size_t size() const { return m_params.cArgs; }
    // The value of argument i, a by-reference one read through its reference; throws
    // com::Error(DISP_E_BADPARAMCOUNT) past the last argument.
    Variant operator[](std::size_t i) const;
    // Answers a by-reference argument: the value, converted to the argument's type, is stored
    // where the next handler and the raiser read it. Throws com::Error (DISP_E_TYPEMISMATCH) for
    // an argument not passed by reference or a value that does not convert.
    void answer(std::size_t i, const VARIANT& value);
    // The argument as it was passed.
    VARIANT& raw(std::size_t i);
    // The handler's result, for a source that reads what its sinks return; ignored when the
    // source passed no result variable.
    void setResult(const VARIANT& value);

private:
    DISPPARAMS& m_params;
    VARIANT* m_result;
};

using EventHandler = std::function<void(EventArgs&)>;

class Connection;

// The sink object (use EventSink): IDispatch, answering the outgoing interface's identifier too.
// An event without a handler is accepted and ignored; a DISPID the interface does not have
// answers DISP_E_MEMBERNOTFOUND.
class EventSinkImpl : public ObjectRoot, public IDispatch {
    // Answers the outgoing interface, whose identifier is known only when the sink is made.
    struct OutgoingInterface {
        template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
            if (riid != self->events().iid)
                return false;
            *ppv = static_cast<IDispatch*>(self);
            return true;
        }
    };

public:
    using Interfaces = InterfaceList<IDispatch, OutgoingInterface>;
    static ModuleLock& moduleLock(); // the sinks of the object model's own library

    explicit EventSinkImpl(const InterfaceInfo& events) : m_events(events) {}

    const InterfaceInfo& events() const { return m_events; }

    // Handles the event of that name (compared without regard to letter case) or DISPID; a second
    // handler of one event replaces the first. Throws com::Error, DISP_E_UNKNOWNNAME or
    // DISP_E_MEMBERNOTFOUND, for an event the interface does not have.
    EventSinkImpl& on(std::string_view event, EventHandler handler);
    EventSinkImpl& on(DISPID id, EventHandler handler);

    // Subscribes this sink to the source's connection point for its interface.
    Connection advise(IUnknown* source);

    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override;

private:
    const InterfaceInfo& m_events;
    std::vector<std::pair<DISPID, EventHandler>> m_handlers;
};

using EventSink = ComObject<EventSinkImpl>;

// One subscription: a sink advised to a connection point, unadvised when the Connection ends or
// disconnects (a point whose source has gone, or that no longer holds the cookie, is left as it
// is).
class Connection {
public:
    Connection() = default;
    Connection(ComPtr<IConnectionPoint> point, DWORD cookie)
        : m_point(std::move(point)), m_cookie(cookie) {}
    Connection(Connection&& other) noexcept
        : m_point(std::move(other.m_point)), m_cookie(std::exchange(other.m_cookie, 0)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    bool connected() const { return m_point != nullptr; }
    DWORD cookie() const { return m_cookie; }
    void disconnect();

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// Advises `sink` to the connection point of `source` for the outgoing interface `events`. Throws
// com::Error: E_POINTER for a null source or sink, E_NOINTERFACE for a source without connection
// points, CONNECT_E_NOCONNECTION for one without that interface, and what Advise answers.
Connection advise(IUnknown* source, const IID& events, IUnknown* sink);

} // namespace com
