// The fit engine's constraint violation: a write to a fixed or slave parameter while the
// constraints of a fit are switched on.
#pragma once

#include "common/Exception.h"

namespace PKFIT {

class EConstraintError : public Exception {
public:
    using Exception::Exception;
};

} // namespace PKFIT
