#include "capture/globals/basDeclares.h"

#include "platform/vb/Compare.h"
#include "platform/vb/Conversions.h"

#include <compare>

namespace GGlobals {

namespace {

// The ordering of a against b, as the run time's comparison gives it; unordered when either is
// Null.
std::partial_ordering order(const VARIANT& a, const VARIANT& b) {
    if (vb::IsNull(a) || vb::IsNull(b))
        return std::partial_ordering::unordered;
    return vb::Compare(a, b, vb::CompareMethod::Binary);
}

} // namespace

com::Variant MaxOf(const VARIANT& a, const VARIANT& b) {
    return order(a, b) == std::partial_ordering::greater ? com::Variant(a) : com::Variant(b);
}

com::Variant MinOf(const VARIANT& a, const VARIANT& b) {
    return order(a, b) == std::partial_ordering::less ? com::Variant(a) : com::Variant(b);
}

} // namespace GGlobals
