// The property bag of a control: the named values a host keeps for it in the host's file, read in
// the control's ReadProperties and written in its WriteProperties (the user-control notifications
// of platform/forms/Control.h). Names are compared without regard to letter case. A bag holds
// Booleans, 16- and 32-bit integers, bytes, single and double numbers, currency, dates and texts;
// PropertyFile.h reads and writes bags as text.
#pragma once

#include "platform/com/Variant.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class PropertyBag {
public:
    // The value stored under the name, or defaultValue when none is (VB ReadProperty).
    com::Variant ReadProperty(std::string_view name,
                              const VARIANT& defaultValue = com::Variant()) const;
    // Stores the value under the name, unless it equals defaultValue: then the name is removed, so
    // that a bag keeps only what differs from the defaults (VB WriteProperty). Throws vb::Error 13
    // (type mismatch) for a value of a kind a bag does not hold (objects, arrays, errors); an empty
    // value removes the name.
    void WriteProperty(std::string_view name, const VARIANT& value,
                       const VARIANT& defaultValue = com::Variant());

    bool contains(std::string_view name) const;
    bool empty() const { return m_values.empty(); }
    // The names and values, in the order first written.
    const std::vector<std::pair<std::string, com::Variant>>& values() const { return m_values; }
    void clear() { m_values.clear(); }

private:
    std::vector<std::pair<std::string, com::Variant>> m_values;
};

// Whether a bag holds values of this type (VT_BOOL, VT_I2, VT_I4, VT_UI1, VT_R4, VT_R8, VT_CY,
// VT_DATE, VT_BSTR, VT_NULL).
bool bagHolds(VARTYPE type);

} // namespace ui
