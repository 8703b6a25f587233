#include "VtSetup/ScanRecord.h"

namespace vtsetup {

int32_t TScanRecord::count(int32_t d) const {
    SAFEARRAY* data = sfaData.get();
    if (!data || d < 0 || ULONG(d) >= data->rgsabound[0].cElements)
        return 0;
    return static_cast<const int32_t*>(data->pvData)[d];
}

} // namespace vtsetup
