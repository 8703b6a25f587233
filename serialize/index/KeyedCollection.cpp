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

namespace {

char foldedChar(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string foldedKey(std::string_view key) {
    std::string folded(key);
    for (char& c : folded)
        c = foldedChar(c);
    return folded;
}

FoldedKey::FoldedKey(ScanLifetime& lifetime, std::string_view key) {
    if (key.empty())
        return;
    auto* const room = static_cast<char*>(lifetime.allocate(key.size(), 1));
    for (std::size_t i = 0; i < key.size(); ++i)
        room[i] = foldedChar(key[i]);
    text = std::string_view(room, key.size());
    hash = std::hash<std::string_view>{}(text);
}

} // namespace serialize::index
