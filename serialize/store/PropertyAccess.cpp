#include "serialize/store/PropertyAccess.h"

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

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

} // namespace PropertyAccess
