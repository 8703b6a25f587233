// BSTR allocation and the UTF-8 / UTF-16 conversions at the automation boundary.
//
// Layout of one allocation: a 32-bit byte count, then the data (the BSTR points here), then a
// terminating 16-bit null. The data may have an odd byte count (SysAllocStringByteLen).
#include "platform/com/Bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr std::size_t PrefixBytes = sizeof(uint32_t);
constexpr std::size_t TerminatorBytes = sizeof(OLECHAR);
// The largest data size whose byte count still fits the prefix with room for the terminator.
constexpr std::size_t MaxDataBytes =
    std::numeric_limits<uint32_t>::max() - PrefixBytes - TerminatorBytes;

unsigned char* prefixOf(BSTR b) {
    return reinterpret_cast<unsigned char*>(b) - PrefixBytes;
}

// Allocates a BSTR of byteLen bytes, copied from data when it is not null, zeroed otherwise.
BSTR allocateBytes(const void* data, std::size_t byteLen) {
    if (byteLen > MaxDataBytes)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(PrefixBytes + byteLen + TerminatorBytes));
    if (!block)
        return nullptr;
    const auto count = static_cast<uint32_t>(byteLen);
    std::memcpy(block, &count, sizeof count);
    unsigned char* payload = block + PrefixBytes;
    if (data && byteLen > 0)
        std::memcpy(payload, data, byteLen);
    else if (byteLen > 0)
        std::memset(payload, 0, byteLen);
    std::memset(payload + byteLen, 0, TerminatorBytes);
    return reinterpret_cast<BSTR>(payload);
}

std::size_t lengthOf(const OLECHAR* psz) {
    std::size_t n = 0;
    while (psz[n] != 0)
        ++n;
    return n;
}

// Replaces *pbstr by a new string only once the new one exists, so that psz may point into it.
int reallocate(BSTR* pbstr, const OLECHAR* psz, std::size_t cch) {
    if (!pbstr || cch > MaxDataBytes / sizeof(OLECHAR))
        return 0;
    BSTR fresh = allocateBytes(psz, cch * sizeof(OLECHAR));
    if (!fresh)
        return 0;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return 1;
}

constexpr char32_t Replacement = 0xFFFD;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at s[i], advancing i. An ill-formed sequence yields U+FFFD for its
// maximal valid prefix (at least one byte), as the Unicode standard recommends.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0; // no overlong forms
        if (lead == 0xED)
            hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return Replacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size())
            return Replacement;
        const auto c = static_cast<unsigned char>(s[i]);
        const bool valid = k == 0 ? (c >= lo && c <= hi) : isContinuation(c);
        if (!valid)
            return Replacement;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

BSTR allocateOrThrow(std::u16string_view text) {
    BSTR b = allocateBytes(text.data(), text.size() * sizeof(OLECHAR));
    if (!b)
        throw std::bad_alloc();
    return b;
}

} // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz)
        return nullptr;
    return allocateBytes(psz, lengthOf(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    if (cch > MaxDataBytes / sizeof(OLECHAR))
        return nullptr;
    return allocateBytes(pch, std::size_t(cch) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) {
    return allocateBytes(psz, len);
}

int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!psz) {
        if (!pbstr)
            return 0;
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return 1;
    }
    return reallocate(pbstr, psz, lengthOf(psz));
}

int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    return reallocate(pbstr, psz, len);
}

void SysFreeString(BSTR bstr) {
    if (bstr)
        std::free(prefixOf(bstr));
}

UINT SysStringLen(BSTR bstr) {
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, prefixOf(bstr), sizeof count);
    return count;
}

namespace com {

std::u16string toUtf16(std::string_view utf8) {
    // The leading ASCII characters (most texts are nothing else) are copied as they are.
    std::size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80)
        ++i;
    std::u16string out(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(i));
    if (i == utf8.size())
        return out;
    out.reserve(utf8.size());
    while (i < utf8.size()) {
        const char32_t cp = decodeUtf8(utf8, i);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    // The leading ASCII characters (most texts are nothing else) are copied as they are.
    std::size_t ascii = 0;
    while (ascii < utf16.size() && utf16[ascii] < 0x80)
        ++ascii;
    std::string out(ascii, '\0');
    for (std::size_t i = 0; i < ascii; ++i)
        out[i] = static_cast<char>(utf16[i]);
    if (ascii == utf16.size())
        return out;
    out.reserve(utf16.size() + 8);
    for (std::size_t i = ascii; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        if (isHighSurrogate(c) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, Replacement);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string_view view(BSTR b) {
    if (!b)
        return {};
    return {b, SysStringLen(b)};
}

std::string toUtf8(BSTR b) {
    return toUtf8(view(b));
}

// An ASCII text (most are nothing else) is widened straight into the string.
Bstr::Bstr(std::string_view utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        m_str = allocateOrThrow(toUtf16(utf8));
        return;
    }
    m_str = allocateBytes(nullptr, utf8.size() * sizeof(OLECHAR));
    if (!m_str)
        throw std::bad_alloc();
    std::copy(utf8.begin(), utf8.end(), m_str);
}

Bstr::Bstr(std::u16string_view utf16) : m_str(allocateOrThrow(utf16)) {}

Bstr::Bstr(const Bstr& other) : m_str(other.copy()) {}

Bstr& Bstr::operator=(const Bstr& other) {
    if (this != std::addressof(other)) {
        BSTR fresh = other.copy();
        SysFreeString(m_str);
        m_str = fresh;
    }
    return *this;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    if (this != std::addressof(other)) {
        SysFreeString(m_str);
        m_str = std::exchange(other.m_str, nullptr);
    }
    return *this;
}

Bstr Bstr::attach(BSTR b) {
    Bstr r;
    r.m_str = b;
    return r;
}

Bstr Bstr::copyOf(BSTR b) {
    Bstr r;
    if (b) {
        r.m_str = SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b));
        if (!r.m_str)
            throw std::bad_alloc();
    }
    return r;
}

BSTR Bstr::copy() const {
    if (!m_str)
        return nullptr;
    BSTR b = SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str));
    if (!b)
        throw std::bad_alloc();
    return b;
}

void Bstr::reset() {
    SysFreeString(std::exchange(m_str, nullptr));
}

} // namespace com
