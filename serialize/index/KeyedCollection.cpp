#include "serialize/index/KeyedCollection.h"

#include "platform/com/Dispatch.h"
#include "platform/vb/Error.h"

namespace serialize::index {

ElementName elementNameOf(const VARIANT& indexKey) {
    const VARIANT& value = com::disp::deref(indexKey);
    if (value.vt == VT_BSTR)
        return com::toUtf8(value.bstrVal);
    if (value.vt == VT_EMPTY || value.vt == VT_ERROR)
        throw vb::Error(vb::errInvalidProcedureCall);
    com::Variant number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)))
        throw vb::Error(vb::errTypeMismatch);
    if (number.lVal < 1)
        throw vb::Error(vb::errSubscriptOutOfRange);
    return std::size_t(number.lVal - 1);
}

std::string foldedKey(std::string_view key) {
    std::string folded(key);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

} // namespace serialize::index
