// Small routines the viewer library's classes and forms share: the names of the sixteen colour
// indexes of annotation texts, a text default, the property-list writer and the one drag link of
// the process.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <string>

namespace OmniraGlobals {

// The name of a colour index 1 to 15; "Black" for every other value.
std::string ColorNameOf(int16_t index);

// The index of the first of the sixteen names equal to the name, with regard to case; 0 (as for
// "Black") when none is.
int16_t ColorIndexOf(const std::string& name);

// The default as text when the value is Empty or the empty text, else the value as text. A Null
// value raises the conversion's "Invalid use of Null" (94).
std::string DefaultIfEmpty(const VARIANT& value, const VARIANT& fallback);

// Stores the value under the key, replacing an item of that name or adding one. False, and the
// list untouched, for an empty key (Empty, Null or ""), a missing list or a refused put or add.
// Never raises.
bool SetProperty(IPropertyList* list, const VARIANT& key, const VARIANT& value);

// The drag link of the process, made by the library's graph-object maker ("Dlink") on the first
// call and kept while the library is loaded; every later call gives the same object.
com::ComPtr<IDispatch> SharedDlink();

} // namespace OmniraGlobals
