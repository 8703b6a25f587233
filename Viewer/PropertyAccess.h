// The property-list access shared with the serializer: PropertyAccess::TryGetProperty and
// PropertyAccess::GetPropertyOr are built in serialize/store/PropertyAccess.h. Use that header.
#pragma once

#include "serialize/store/PropertyAccess.h"
