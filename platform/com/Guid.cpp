// The text form of GUIDs: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
#include "platform/com/Guid.h"

#include <cstdio>

namespace {

constexpr std::size_t BracedLength = 38;

} // namespace

namespace com {

std::string toString(const GUID& g) {
    char text[BracedLength + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

} // namespace com

// Accepts the braced form only, as OLE does for a class string; a null text gives GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid)
        return E_INVALIDARG;
    if (!text) {
        *clsid = GUID_NULL;
        return S_OK;
    }
    std::string narrow;
    for (const OLECHAR* p = text; *p; ++p) {
        if (*p > 0x7F || narrow.size() > BracedLength)
            return CO_E_CLASSSTRING;
        narrow += static_cast<char>(*p);
    }
    if (narrow.size() != BracedLength || narrow.front() != '{')
        return CO_E_CLASSSTRING;
    const auto parsed = com::parseGuid(narrow);
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

// Answers the characters written including the terminating null, or 0 when the buffer is short.
int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax) {
    if (!buffer || cchMax < int(BracedLength + 1))
        return 0;
    const std::string text = com::toString(g);
    for (std::size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<OLECHAR>(text[i]);
    buffer[text.size()] = 0;
    return int(text.size() + 1);
}
