// The base of the automation objects of a window's tool bar and pop-up menus (ToolBarObject.h,
// PopupMenuObject.h): an object over a part of a control (the bar, a band, a tool, the menu) that
// may go before the object does. Every member runs at the member boundary and reaches its part
// only while the control lives; afterwards it fails with the control's own text ("The tool bar
// has gone.") and RPC_E_DISCONNECTED, as a call on an object cut off from its clients does.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace ui::automation {

inline com::ModuleLock& lock() {
    static com::ModuleLock lock;
    return lock;
}

inline constexpr HRESULT disconnected = HRESULT(0x80010108u); // RPC_E_DISCONNECTED

// A part of a control, reached while the control's lifetime token holds.
template <typename T> class Watched {
public:
    Watched(T& part, std::weak_ptr<const void> lifetime, const char* goneText)
        : part_(&part), lifetime_(std::move(lifetime)), goneText_(goneText) {}

    // The part; throws com::Error with the gone text once the control has gone.
    T& operator*() const {
        if (lifetime_.expired())
            throw com::Error(disconnected, goneText_);
        return *part_;
    }
    // Another part of the same control.
    template <typename U> Watched<U> with(U& part) const { return {part, lifetime_, goneText_}; }

private:
    T* part_;
    std::weak_ptr<const void> lifetime_;
    const char* goneText_;
};

// Values between the members and the classes.
inline BSTR textOut(const std::string& text) {
    return com::Bstr(text).detach();
}
inline std::string textIn(BSTR text) {
    return com::toUtf8(text);
}
inline bool boolIn(VARIANT_BOOL value) {
    return value != VARIANT_FALSE;
}

template <typename R, typename V> R valueOut(const V& value) {
    if constexpr (std::is_same_v<V, std::string>)
        return textOut(value);
    else if constexpr (std::is_same_v<V, bool>)
        return toVariantBool(value);
    else
        return static_cast<R>(value);
}
template <typename V, typename A> V valueIn(A value) {
    if constexpr (std::is_same_v<V, std::string>)
        return textIn(value);
    else if constexpr (std::is_same_v<V, bool>)
        return boolIn(value);
    else
        return static_cast<V>(value);
}

// An object of interface I over a part of class T.
template <typename I, typename T>
class Object : public com::ObjectRoot,
               public com::DispatchImpl<I>,
               public com::SupportErrorInfoImpl<I> {
public:
    using Interfaces = com::InterfaceList<I, ISupportErrorInfo>;
    static com::ModuleLock& moduleLock() { return lock(); }

    explicit Object(Watched<T> part) : part_(std::move(part)) {}

protected:
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(I::uuid, GUID_NULL, std::forward<F>(body));
    }
    // Fills a result computed from the part; the result is cleared first.
    template <typename R, typename F> HRESULT answer(R* out, F&& compute) const {
        if (!out)
            return E_POINTER;
        *out = R{};
        return guarded([&] {
            *out = compute(*part_);
            return S_OK;
        });
    }
    // Runs a change of the part.
    template <typename F> HRESULT change(F&& body) const {
        return guarded([&] {
            body(*part_);
            return S_OK;
        });
    }
    // A property of the part read or set through the class's own members (texts, Booleans and
    // numbers as the interface has them).
    template <typename R, typename V> HRESULT read(R* out, V (T::*get)() const) const {
        return answer(out, [get](const T& part) { return valueOut<R>((part.*get)()); });
    }
    template <typename A, typename V> HRESULT write(A value, void (T::*set)(V)) const {
        return change([&](T& part) { (part.*set)(valueIn<std::decay_t<V>>(value)); });
    }
    // Runs the raise of an event with a reference to this object held, so that a sink that ends the
    // window (and with it the control's reference) cannot end the object in the middle of it. A
    // sink's failure is ignored: it must not stop the user's act that raised the event.
    template <typename F> void raiseKept(F&& raise) {
        const com::ComPtr<I> self(this);
        static_cast<void>(raise());
    }
    // A new object of class Impl over another part of the same control.
    template <typename Impl, typename U>
    com::ComPtr<com::ComObject<Impl>> objectOver(U& other) const {
        return com::ComObject<Impl>::create(part_.with(other));
    }

private:
    Watched<T> part_;
};

// The object of class Impl over a control, made on first use and kept in the control's slot.
template <typename I, typename Impl, typename T>
com::ComPtr<I> keptObject(com::ComPtr<IUnknown>& slot, T& control, const char* goneText) {
    if (!slot)
        slot = com::ComPtr<I>(
            com::ComObject<Impl>::create(Watched<T>(control, control.lifetime(), goneText)));
    return slot.template query<I>();
}

} // namespace ui::automation
