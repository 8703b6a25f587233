// Writing a named value into the property list of a reduction-server object (a document, a
// spectrum, a peak): the entry is replaced when the list has one of that name (letter case
// ignored by the list), added otherwise. The readers of the same module, TryGetProperty and
// GetPropertyOr, belong to the programs' property-access module.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Variant.h"

namespace PropertyAccess {

// True when the value is stored. An empty, Empty or Null key, a missing list and every refusal
// of the list give False; no error leaves the call.
bool SetProperty(IPropertyList* list, const VARIANT& key, const VARIANT& value);

} // namespace PropertyAccess
