// General declarations of the library: Nz, the replacement of a database Null by a default.
#pragma once

#include "platform/com/Variant.h"

namespace basDeclares {

// A copy of the default when the value is Null, otherwise a copy of the value: Empty, zero and
// the empty text are no Null.
com::Variant Nz(const VARIANT& value, const VARIANT& defaultValue);

} // namespace basDeclares
