// The by-reference arguments of the events the browsers and panes raise: each holds its own
// reference or text for the length of the raise, so that a handler that answers through the
// reference replaces the holder's value and nothing of the caller's.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

#include <string>

namespace browse {

template <typename I> class ObjectArgument {
public:
    explicit ObjectArgument(I* object) : m_object(com::ComPtr<I>(object).detach()) {}
    ObjectArgument(const ObjectArgument&) = delete;
    ObjectArgument& operator=(const ObjectArgument&) = delete;
    ~ObjectArgument() { com::ComPtr<I>::attach(m_object).reset(); }
    I** ref() { return &m_object; }

private:
    I* m_object;
};

class TextArgument {
public:
    explicit TextArgument(const std::string& text) : m_text(com::Bstr(text).detach()) {}
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    ~TextArgument() { SysFreeString(m_text); }
    BSTR* ref() { return &m_text; }

private:
    BSTR m_text;
};

} // namespace browse
