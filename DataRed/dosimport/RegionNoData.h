// Raised by the import of DOS-era data files for a region whose data block gives no array size:
// "Region %s has no data", or "%s:%s has no data" with the second name first when one is given.
#pragma once

#include "common/Exception.h"

#include <string>

namespace mirl {

class E_RegionNoData : public Exception {
public:
    explicit E_RegionNoData(const std::string& region, const std::string& secondName = {})
        : Exception(secondName.empty() ? "Region " + region + " has no data"
                                       : secondName + ":" + region + " has no data") {}
};

} // namespace mirl
