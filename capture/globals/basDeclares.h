// Comparisons of Variants that the recipe code and the executor use: Nz (the library's, a
// database Null replaced by a default), MaxOf and MinOf. Two numbers compare as numbers, two texts
// exactly, a number below any text; a comparison with Null is not true, so the second argument
// is returned.
#pragma once

#include "platform/com/Variant.h"
#include "serialize/store/basDeclares.h"

// MaxOf and MinOf are the capture program's, in GGlobals.
namespace GGlobals {

// a when a > b is true, else b.
com::Variant MaxOf(const VARIANT& a, const VARIANT& b);
// a when a < b is true, else b.
com::Variant MinOf(const VARIANT& a, const VARIANT& b);

} // namespace GGlobals
