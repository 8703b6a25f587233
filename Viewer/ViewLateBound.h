// The late-bound steps of the viewer library: graph objects, model objects and the other controls
// reached by member name, as the library's classes reach each other.
#pragma once

#include "platform/com/CallFault.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/vb/Error.h"

#include <array>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace viewctl {

using Object = com::ComPtr<IDispatch>;

inline Object objectOf(const com::Variant& value) {
    Object object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    else if (value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_IDispatch, object.putVoid());
    return object;
}

// An object that must be set: "Object variable or With block variable not set" (91) for none.
inline Object required(Object object) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    return object;
}
template <typename T> T* requiredPointer(const com::ComPtr<T>& object) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    return object.get();
}

inline com::Variant get(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}
inline Object member(IDispatch* object, const char* name) {
    return objectOf(get(object, name));
}
inline void put(IDispatch* object, const char* name, const com::Variant& value) {
    com::putProperty(object, name, value);
}
inline void putNothing(IDispatch* object, const char* name) {
    com::putProperty(object, name, com::Variant(static_cast<IDispatch*>(nullptr)));
}
template <typename... A> com::Variant call(IDispatch* object, const char* name, A&&... args) {
    const std::array<com::Variant, sizeof...(A)> list{com::Variant(std::forward<A>(args))...};
    return com::callMethod(object, name, list);
}
// The graph object of a model object, null when it has none.
inline Object graphOf(IDispatch* model) {
    return model ? member(model, "ObjectRef") : Object();
}
inline LONG countOf(IDispatch* collection) {
    return get(collection, "Count").toLong();
}
inline Object itemAt(IDispatch* collection, LONG position) {
    const std::array<com::Variant, 1> index{com::Variant(position)};
    return objectOf(com::getProperty(collection, "Item", index));
}
// The items of an owner's collection, in collection order.
inline std::vector<Object> itemsOf(IDispatch* owner, const char* collection) {
    const Object list = member(owner, collection);
    std::vector<Object> items;
    const LONG count = countOf(list.get());
    for (LONG i = 1; i <= count; ++i)
        items.push_back(itemAt(list.get(), i));
    return items;
}
// The older graph server's members, which the chart control does not have: a clear error instead
// of the bare unknown name.
[[noreturn]] inline void notSupported(const char* name) {
    throw vb::Error(438, std::string("The chart does not support the graph server's member ") +
                             name + ".");
}

inline bool unknownMember(const com::Error& e) {
    return e.hr() == DISP_E_UNKNOWNNAME || e.hr() == DISP_E_MEMBERNOTFOUND;
}

inline com::Variant legacyGet(IDispatch* chart, const char* name,
                              std::span<const com::Variant> index = {}) {
    try {
        return com::getProperty(chart, name, index);
    } catch (const com::Error& e) {
        if (!unknownMember(e))
            throw;
    }
    notSupported(name);
}

inline void legacyPut(IDispatch* chart, const char* name, const com::Variant& value) {
    try {
        com::putProperty(chart, name, value);
        return;
    } catch (const com::Error& e) {
        if (!unknownMember(e))
            throw;
    }
    notSupported(name);
}

// A step whose failure is passed over; a call refused for how it was made is raised
// (com::isCallFault).
template <typename F> void skipFailure(F&& body) {
    com::passOverFailure(std::forward<F>(body));
}

} // namespace viewctl
