// The by-reference arguments of the events the browsers and panes raise (platform/com).
#pragma once

#include "platform/com/ByRefArguments.h"

namespace browse {

using com::ObjectArgument;
using com::TextArgument;

} // namespace browse
