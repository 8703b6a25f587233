// The property-access module, which the programs carry as well: reading and writing named values
// of the property list of a reduction-server object (a document, a spectrum, a peak). Names are
// compared by the list, without regard to letter case. None of them lets an error leave the call.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Variant.h"

namespace PropertyAccess {

// True when the value is stored. An empty, Empty or Null key, a missing list and every refusal
// of the list give False; no error leaves the call.
bool SetProperty(IPropertyList* list, const VARIANT& key, const VARIANT& value);

// True, with the entry (an object reference as the reference itself, a plain value as a copy) in
// value, when the list has an entry under the key; False, value untouched, when it has none or
// there is no list.
bool TryGetProperty(IPropertyList* list, const VARIANT& key, com::Variant& value);

// The entry found by TryGetProperty, else a copy of the default.
com::Variant GetPropertyOr(IPropertyList* list, const VARIANT& key, const VARIANT& defaultValue);

} // namespace PropertyAccess
