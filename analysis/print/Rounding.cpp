#include "analysis/print/Rounding.h"

#include "platform/vb/Conversions.h"

namespace analysis {

namespace {

com::Variant roundVariant(const VARIANT& x, int places) {
    if (vb::IsNull(x))
        return com::Variant(x);
    return com::Variant(roundToPlaces(vb::CDbl(x), places));
}

} // namespace

com::Variant RoundTo1(const VARIANT& x) {
    return roundVariant(x, 1);
}
com::Variant RoundTo2(const VARIANT& x) {
    return roundVariant(x, 2);
}
com::Variant RoundTo3(const VARIANT& x) {
    return roundVariant(x, 3);
}

} // namespace analysis
