// printf and scanf in the "C" numeric locale for the 6K command layer (common/CFormat.h).
#pragma once

#include "common/CFormat.h"

namespace vmc {

using common::cformat;
using common::cscanf;

} // namespace vmc
