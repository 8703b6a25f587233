#include "Viewer/graph/Defaults.h"

#include "platform/com/Dispatch.h"
#include "platform/vb/Compare.h"

namespace Defaults {

com::Variant MinOf(const VARIANT& givenFirst, const VARIANT& givenSecond) {
    const VARIANT& first = com::disp::deref(givenFirst);
    const VARIANT& second = com::disp::deref(givenSecond);
    if (first.vt == VT_NULL || second.vt == VT_NULL)
        return com::Variant(second); // a comparison with Null is never true
    return com::Variant(vb::Compare(first, second, vb::CompareMethod::Text) < 0 ? first : second);
}

} // namespace Defaults
