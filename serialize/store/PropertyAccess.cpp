#include "serialize/store/PropertyAccess.h"

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <utility>

namespace PropertyAccess {

namespace {

bool isMissingKey(const VARIANT& key) {
    if (vb::IsNull(key) || vb::IsEmpty(key))
        return true;
    return key.vt == VT_BSTR && SysStringLen(key.bstrVal) == 0;
}

bool store(IPropertyList* list, const VARIANT& key, const VARIANT& value) {
    // The entry exists when the list gives a value for the key, an object reference or a plain
    // value alike: one read answers both.
    com::Variant current;
    if (SUCCEEDED(list->get_Item(key, &current)))
        return SUCCEEDED(list->put_Item(key, value));
    const com::Bstr name(vb::CStr(key));
    return SUCCEEDED(list->Add(name.get(), value));
}

} // namespace

bool SetProperty(IPropertyList* list, const VARIANT& key, const VARIANT& value) {
    if (!list || isMissingKey(key))
        return false;
    bool stored = false;
    try {
        stored = store(list, key, value);
    } catch (const vb::Error&) {
        stored = false; // a key that cannot be written as text names no entry
    }
    com::takeErrorInfo(); // the list's error information is not passed on
    return stored;
}

bool TryGetProperty(IPropertyList* list, const VARIANT& key, com::Variant& value) {
    if (!list)
        return false;
    // The list gives an object reference and a plain value alike: one read answers both.
    com::Variant entry;
    const HRESULT hr = list->get_Item(key, &entry);
    com::takeErrorInfo(); // a missing entry is an answer, not an error
    if (FAILED(hr))
        return false;
    value = std::move(entry);
    return true;
}

com::Variant GetPropertyOr(IPropertyList* list, const VARIANT& key, const VARIANT& defaultValue) {
    com::Variant value;
    if (TryGetProperty(list, key, value))
        return value;
    return com::Variant(defaultValue);
}

} // namespace PropertyAccess
