// Reads and writes of an object's properties through its interface's accessors: a failed call
// becomes com::Error with the object's own error text (com::check). Each takes the object by
// pointer or by reference and the accessor as a member pointer, e.g.
// `com::read(spectrum, &ISpectrumDataset::get_NumPoints)`.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <string>

namespace com {

// A scalar property: (object.*get)(&value).
template <typename I, typename T> T read(I& object, HRESULT (I::*get)(T*)) {
    T value{};
    check((object.*get)(&value));
    return value;
}
template <typename I, typename T> T read(I* object, HRESULT (I::*get)(T*)) {
    return read(*object, get);
}

// A text property as UTF-8.
template <typename I> std::string readText(I& object, HRESULT (I::*get)(BSTR*)) {
    Bstr value;
    check((object.*get)(&value));
    return value.str();
}
template <typename I> std::string readText(I* object, HRESULT (I::*get)(BSTR*)) {
    return readText(*object, get);
}

// A VARIANT property.
template <typename I> Variant readVariant(I& object, HRESULT (I::*get)(VARIANT*)) {
    Variant value;
    check((object.*get)(&value));
    return value;
}
template <typename I> Variant readVariant(I* object, HRESULT (I::*get)(VARIANT*)) {
    return readVariant(*object, get);
}

// An object property; empty when the object has none.
template <typename R, typename I> ComPtr<R> readObject(I& object, HRESULT (I::*get)(R**)) {
    ComPtr<R> value;
    check((object.*get)(value.put()));
    return value;
}
template <typename R, typename I> ComPtr<R> readObject(I* object, HRESULT (I::*get)(R**)) {
    return readObject(*object, get);
}

// A text property written from UTF-8.
template <typename I> void writeText(I& object, HRESULT (I::*put)(BSTR), const std::string& text) {
    check((object.*put)(Bstr(text).get()));
}
template <typename I> void writeText(I* object, HRESULT (I::*put)(BSTR), const std::string& text) {
    writeText(*object, put, text);
}

} // namespace com
