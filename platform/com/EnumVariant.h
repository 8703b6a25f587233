// IEnumVARIANT over a snapshot: the values are copied when the enumerator is made, so later
// changes of the collection do not change an enumerator already handed out. Clones share the
// snapshot and start at the same position. The enumerator and its snapshot each hold the lock
// count of the server that made them while they live.
#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"

#include <vector>

namespace com {

// Hands out an enumerator over `values` (moved into the snapshot); E_POINTER for a null out,
// E_OUTOFMEMORY when it cannot be made.
HRESULT createEnumVariant(ModuleLock& lock, std::vector<Variant> values, IUnknown** ppEnum);

} // namespace com
