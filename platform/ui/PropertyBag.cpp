/*
 * Keeps named values in a vector, searched from the front without regard to case, so that they
 * stay in the order first written. Writing drops a value equal to its default, and reading
 * supplies the default for a name that is not there, so both calls for a property need the same
 * default.
 */
#include "platform/ui/PropertyBag.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/vb/Error.h"

#include <algorithm>

namespace ui {

namespace {

// Dates and Booleans count as numbers here; only text and Null are left out of the kinds a bag
// holds.
bool isNumber(VARTYPE type) {
    return bagHolds(type) && type != VT_BSTR && type != VT_NULL;
}

// The equality of Visual Basic's "=" for the kinds a bag holds: texts as texts, numbers, dates and
// Booleans by value, Null only to Null.
bool sameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt == VT_BSTR && b.vt == VT_BSTR)
        return com::Variant(a).toString() == com::Variant(b).toString();
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return a.vt == b.vt;
    // Compares across types: an Integer 3 equals a Double 3, so writing one with the other as
    // default stores nothing.
    if (isNumber(a.vt) && isNumber(b.vt))
        return com::Variant(a).toDouble() == com::Variant(b).toDouble();
    return false;
}

} // namespace

bool bagHolds(VARTYPE type) {
    switch (type) {
    case VT_BOOL:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_NULL:
        return true;
    default:
        return false;
    }
}

com::Variant PropertyBag::ReadProperty(std::string_view name, const VARIANT& defaultValue) const {
    for (const auto& [stored, value] : m_values) {
        if (com::equalsNoCase(stored, name))
            return value;
    }
    return com::Variant(com::disp::deref(defaultValue));
}

void PropertyBag::WriteProperty(std::string_view name, const VARIANT& value,
                                const VARIANT& defaultValue) {
    const VARIANT& v = com::disp::deref(value);
    const VARIANT& d = com::disp::deref(defaultValue);
    const auto found = std::find_if(m_values.begin(), m_values.end(), [&](const auto& entry) {
        return com::equalsNoCase(entry.first, name);
    });
    // Checked before the bag is touched, so a rejected write leaves the old value in place.
    if (v.vt != VT_EMPTY && !bagHolds(v.vt))
        throw vb::Error(vb::errTypeMismatch);
    // An Empty default is not a kind a bag holds, so without a default even Null is stored.
    if (v.vt == VT_EMPTY || (bagHolds(d.vt) && sameValue(v, d))) {
        if (found != m_values.end())
            m_values.erase(found);
        return;
    }
    // Only the value is replaced: the entry keeps its position and the spelling of its first name.
    if (found != m_values.end())
        found->second = v;
    else
        m_values.emplace_back(std::string(name), com::Variant(v));
}

bool PropertyBag::contains(std::string_view name) const {
    return std::any_of(m_values.begin(), m_values.end(),
                       [&](const auto& entry) { return com::equalsNoCase(entry.first, name); });
}

} // namespace ui
