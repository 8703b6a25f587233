// BSTR: a length-prefixed UTF-16 string allocated by the automation run time. A null BSTR and an
// empty one differ; a BSTR may also carry raw bytes of any length (SysAllocStringByteLen).
#pragma once

#include "platform/com/Types.h"

#include <string>
#include <string_view>
#include <utility>

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
// Allocates len bytes (copied from psz when it is not null) followed by a terminating null
// character; SysStringByteLen then answers len, SysStringLen answers len / 2.
BSTR SysAllocStringByteLen(const char* psz, UINT len);
int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

namespace com {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// Null-safe views of a BSTR's characters.
std::u16string_view view(BSTR b);
std::string toUtf8(BSTR b);

// Owns one BSTR; the equivalent of the framework's BSTR holder.
class Bstr {
public:
    Bstr() = default;
    Bstr(std::nullptr_t) {}
    explicit Bstr(std::string_view utf8);
    explicit Bstr(std::u16string_view utf16);
    explicit Bstr(const char* utf8) : Bstr(std::string_view(utf8)) {}
    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    Bstr& operator=(const Bstr& other);
    Bstr& operator=(Bstr&& other) noexcept;
    ~Bstr() { SysFreeString(m_str); }

    // Takes ownership of an allocated BSTR.
    static Bstr attach(BSTR b);
    // Copies a BSTR keeping its exact byte length (packed data included).
    static Bstr copyOf(BSTR b);

    BSTR get() const { return m_str; }
    BSTR* operator&() { // out-parameter use: the previous string is freed first
        reset();
        return &m_str;
    }
    BSTR detach() { return std::exchange(m_str, nullptr); }
    BSTR copy() const; // a new BSTR with the same bytes, for handing out
    void reset();

    bool isNull() const { return m_str == nullptr; }
    UINT length() const { return SysStringLen(m_str); }
    std::u16string_view view() const { return com::view(m_str); }
    std::string str() const { return toUtf8(m_str); }

    friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }

private:
    BSTR m_str = nullptr;
};

} // namespace com
