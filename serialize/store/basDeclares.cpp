#include "serialize/store/basDeclares.h"

#include "platform/vb/Conversions.h"

namespace basDeclares {

com::Variant Nz(const VARIANT& value, const VARIANT& defaultValue) {
    return vb::IsNull(value) ? com::Variant(defaultValue) : com::Variant(value);
}

} // namespace basDeclares
