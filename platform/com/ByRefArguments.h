// By-reference arguments of raised events and late-bound calls: each holds its own reference or
// text for the length of the call, so that a handler that answers through the reference replaces
// the holder's value and nothing of the caller's.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

#include <string>

namespace com {

template <typename I> class ObjectArgument {
public:
    explicit ObjectArgument(I* object) : m_object(ComPtr<I>(object).detach()) {}
    ObjectArgument(const ObjectArgument&) = delete;
    ObjectArgument& operator=(const ObjectArgument&) = delete;
    ~ObjectArgument() { ComPtr<I>::attach(m_object).reset(); }
    I** ref() { return &m_object; }
    I* get() const { return m_object; }

private:
    I* m_object;
};

class TextArgument {
public:
    explicit TextArgument(const std::string& text) : m_text(Bstr(text).detach()) {}
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    ~TextArgument() { SysFreeString(m_text); }
    BSTR* ref() { return &m_text; }
    std::string str() const { return toUtf8(m_text); }

private:
    BSTR m_text;
};

} // namespace com
